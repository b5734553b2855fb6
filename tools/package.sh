#!/usr/bin/env bash
# Makes the Octave package vx-<version>.tar.gz in ./build (or the folder
# given) and prints its path. The package holds the module sources, their
# help, the examples and the face application's host road (faces/host);
# `pkg install` builds the modules from the sources with the host's own
# compiler (through vx_build), and `pkg load vx` puts them on the path with
# their help.
#   bash tools/package.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:-$root/build}"
out=$(cd "${1:-$root/build}" && pwd)
version=$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=vx-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
package=$stage/$name
tree=$package/src/tree

# What vx_build compiles: the shared host code and every module's sources,
# laid out as in this tree. The version comes from CMakeLists.txt.
mkdir -p "$package/inst" "$tree/host"
cp "$root/vx_build.m" "$root/CMakeLists.txt" "$tree/"
cp -r "$root/host/kernel" "$root/host/binding" "$root/host/help" "$tree/host/"
for folder in "$root"/vx_*/; do
  module=$(basename "$folder")
  [ -f "$folder/entry.cpp" ] || continue
  mkdir -p "$tree/$module"
  find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.hpp' -o -name "$module.m" \) \
    -exec cp {} "$tree/$module/" \;
done
cp "$root/tools/package/Makefile" "$package/src/Makefile"
cp -r "$root/examples" "$package/inst/examples"
mkdir -p "$package/inst/faces"
cp -r "$root/apps/faces/host" "$package/inst/faces/host"
cp "$root/apps/faces/settings.txt" "$package/inst/faces/"
cp "$root/LICENSE" "$package/COPYING"   # the name Octave's pkg looks for
cp "$root/NEWS.md" "$package/NEWS"
sed -e "s/@VX_VERSION@/$version/" -e "s/@VX_DATE@/$(date -u +%Y-%m-%d)/" \
  "$root/tools/package/DESCRIPTION.in" > "$package/DESCRIPTION"

tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
