#!/usr/bin/env bash
# cmake --install as a C++ user meets it: the build installed into a
# temporary prefix, the consumer project in tests/consumer configured
# against that prefix alone (find_package(vx) gives vx::Host), built, and
# run: it calls a module from the installed module folder. Then the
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
cd "$work"
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath('$prefix/lib/vx/octave/edition64');
  m1 = vx_PeakPool(1, {single([1; 5; 5; 2])}, 1, 0, 1);
  assert(m1{1}, single([5; 5; 5; 5]));
  assert(! isempty(strfind(get_help_text('vx_MatchScore'), 'sum2Maps = vx_MatchScore(')));
  [v, e] = vx_version();
  printf('octave: vx %s (%s) from the installed %s\n', v, e, fileparts(which('vx_PeakPool')));"
