#!/usr/bin/env bash
# cmake --install as a C++ user meets it: the build installed into a
# temporary prefix, the consumer project in tests/consumer configured
# against that prefix alone (find_package(vx) gives vx::Host), built, and
# run: it calls a module from the installed module folder; the same program
# built with pkg-config's flags does too. Then the
# installed Octave modules are called and their help read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
cmake -S "$root/tests/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
output=$("$work/consumer/pool_once")
echo "$output"
case "$output" in
  "modules from $prefix/"*) ;;
  *) echo "the consumer did not call the installed modules" >&2; exit 1 ;;
esac
# The library is versioned, and pkg-config finds the same library and
# headers: the consumer's program built by hand with its flags also runs.
soname=$(objdump -p "$prefix"/lib/libvxhost.so | sed -n 's/^ *SONAME *//p')
case "$soname" in
  libvxhost.so.[0-9]*.[0-9]*) ;;
  *) echo "libvxhost has no versioned SONAME (got '$soname')" >&2; exit 1 ;;
esac
[ -e "$prefix/lib/$soname" ] || { echo "$soname is not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
version=$(pkg-config --modversion vx)
[ "$version" = "$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] || {
  echo "pkg-config says vx $version" >&2; exit 1; }
c++ -std=c++17 -o "$work/pool_once_pc" "$root/tests/consumer/pool_once.cpp" \
    $(pkg-config --cflags --libs vx) -Wl,-rpath,"$(realpath "$(pkg-config --variable=libdir vx)")"
pc_output=$("$work/pool_once_pc")
[ "$pc_output" = "$output" ] || { echo "the pkg-config build printed: $pc_output" >&2; exit 1; }
echo "pkg-config: vx $version, $soname; the program built with its flags calls the same modules"
cd "$work"
# The path reaches Octave as data, in the environment, never pasted into its code.
VX_ARG_MODULES=$prefix/lib/vx/octave/edition64 octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath(getenv('VX_ARG_MODULES'));
  m1 = vx_PeakPool(1, {single([1; 5; 5; 2])}, 1, 0, 1);
  assert(m1{1}, single([5; 5; 5; 5]));
  assert(! isempty(strfind(get_help_text('vx_MatchScore'), 'sum2Maps = vx_MatchScore(')));
  [v, e] = vx_version();
  printf('octave: vx %s (%s) from the installed %s\n', v, e, fileparts(which('vx_PeakPool')));"
