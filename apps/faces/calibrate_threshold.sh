#!/usr/bin/env bash
# Sets the detect command's default threshold: fetches the face-free photos
# of apps/faces/face_free.txt into <data>/face_free (once, as
# apps/faces/fetch_benchmark.sh fetches its photos), adds the face-free photos of
# tools/fetch_data.sh, searches each with no threshold and no limit
# (calibrate_threshold.m) and prints the lowest tenth that at most one
# detection in N photos reaches (default N = 10).
#   bash apps/faces/calibrate_threshold.sh [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
per=${1:-10}
case "$per" in ''|*[!0-9]*|0*) echo "calibrate_threshold.sh: N is a whole number from 1, not '$per'" >&2; exit 2 ;; esac
data=$(bash "$root/tools/fetch_data.sh")
folder=$data/face_free
list=$(grep -v '^#' "$root/apps/faces/face_free.txt" | awk 'NF')
missing=$(echo "$list" | while read -r package path; do
  [ -s "$folder/$(basename "$path")" ] || echo "$package"; done | sort -u)
if [ -n "$missing" ]; then
  mkdir -p "$folder"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"   # apt's download user must be able to write here
  for package in $missing; do
    (cd "$work" && bash "$root/tools/download_package.sh" "$package")
    deb=$(ls "$work"/${package}_*.deb)
    echo "$list" | while read -r pkg path; do
      [ "$pkg" = "$package" ] || continue
      dpkg-deb --fsys-tarfile "$deb" | tar -xf - -O "./$path" > "$work/raw"
      [ -s "$work/raw" ] || { echo "calibrate_threshold: $path is not in $package" >&2; exit 1; }
      mv "$work/raw" "$folder/$(basename "$path")"
    done
    rm -f "$deb"
  done
fi
[ "${VX_SKIP_BUILD:-0}" = 1 ] || bash "$root/tools/build.sh" >/dev/null
template=${VX_TEMPLATE:-$build/face_template.mat}
[ -e "$template" ] || { echo "calibrate_threshold.sh: no template $template; apps/faces/detect.sh learns it" >&2; exit 2; }
photos=$(echo "$list" | while read -r pkg path; do echo "$folder/$(basename "$path")"; done)
# The face-free photos of tools/fetch_data.sh (all but the astronaut).
for f in chelsea.png coffee.png rocket.jpg motorcycle_left.png brick.png grass.png gravel.png \
         coins.png text.png page.png hubble_deep_field.jpg ihc.png; do
  photos+=$'\n'"$data/$f"
done
VX_PHOTOS=$photos VX_TEMPLATE=$template VX_ROOT=$root VX_BUILD=$build \
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath(fullfile(getenv('VX_BUILD'), 'octave', 'edition64'));
    addpath(fullfile(getenv('VX_ROOT'), 'apps', 'faces', 'host'));
    loaded = load(getenv('VX_TEMPLATE'));
    calibrate_threshold(strsplit(getenv('VX_PHOTOS'), \"\\n\"), loaded.template, $per);" \
  2> >(grep -v 'ignoring const execution_exception' >&2)
