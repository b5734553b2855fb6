#!/usr/bin/env bash
# Sets the detect command's default threshold: fetches the face-free photos
# of apps/faces/face_free.txt into <data>/face_free (once, by
# apps/faces/fetch_photos.sh), adds the face-free photos of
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
bash "$root/apps/faces/fetch_photos.sh" "$root/apps/faces/face_free.txt" "$folder"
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
