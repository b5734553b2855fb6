#!/usr/bin/env bash
# Makes the Windows release, build-windows/vx-<version>-windows.zip:
#   vx-<version>-windows/edition64/  vx_*.mexw64 (64-bit Windows, default
#                                    edition) with each module's help file
#   vx-<version>-windows/edition32/  vx_*.mexw32 (32-bit Windows, 32-bit
#                                    edition) with each module's help file
#   vx-<version>-windows/examples/   the example host scripts
#   vx-<version>-windows/            README.txt, the licence, vx_setup
# The version is the project's (CMakeLists.txt). tools/test-windows.sh tests
# these plug-ins under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=${VX_WINDOWS_BUILD_DIR:-$root/build-windows}
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package-windows: no project VERSION in CMakeLists.txt" >&2; exit 1; }
bash "$root/tools/build-windows.sh"

name=vx-$version-windows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
for part in x64:edition64:mexw64:x86_64 x86:edition32:mexw32:i686; do
  IFS=: read -r arch edition suffix cpu <<<"$part"
  from=$windows/$arch/modules/$edition
  mkdir -p "$stage/$edition"
  count=0
  for plugin in "$from"/vx_*."$suffix"; do
    # Without the debugging sections, which the build keeps.
    "$cpu-w64-mingw32-strip" --strip-debug -o "$stage/$edition/$(basename "$plugin")" "$plugin"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "package-windows: no plug-ins in $from" >&2; exit 1; }
  # Help beside the plug-ins: each module's help file, Contents and vx_version.
  for help in "$from"/*.m; do
    [ -e "$help" ] && cp "$help" "$stage/$edition/"
  done
done
mkdir -p "$stage/examples"
cp "$root"/examples/*.m "$stage/examples/"
for file in vx_setup.m LICENSE NEWS.md; do
  [ -e "$root/$file" ] && cp "$root/$file" "$stage/"
done
sed "s/@VERSION@/$version/g" "$root/windows/README.txt.in" >"$stage/README.txt"

zip=$windows/$name.zip
rm -f "$zip"
(cd "$work" && zip -q -r -X "$zip" "$name")
unzip -l "$zip"
echo "$zip"
