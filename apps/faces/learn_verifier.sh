#!/usr/bin/env bash
# Learns the verification stage of the detect command into the section
# [verifier] of apps/faces/settings.txt: fetches the face-free photos of
# apps/faces/verifier_photos.txt into <data>/verifier_photos (once, by
# apps/faces/fetch_photos.sh) and mines their hard negatives with the main
# job's template (learn_verifier.m). Set the threshold again after it
# (apps/faces/calibrate_threshold.sh).
#   bash apps/faces/learn_verifier.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
data=$(bash "$root/tools/fetch_data.sh")
folder=$data/verifier_photos
bash "$root/apps/faces/fetch_photos.sh" "$root/apps/faces/verifier_photos.txt" "$folder"
[ "${VX_SKIP_BUILD:-0}" = 1 ] || bash "$root/tools/build.sh" >/dev/null
template=${VX_TEMPLATE:-$build/face_template.mat}
[ -e "$template" ] || { echo "learn_verifier.sh: no template $template; apps/faces/detect.sh learns it" >&2; exit 2; }
photos=$(grep -v '^#' "$root/apps/faces/verifier_photos.txt" | awk 'NF {print $2}' | while read -r path; do
  echo "$folder/$(basename "$path")"; done)
VX_PHOTOS=$photos VX_TEMPLATE=$template VX_ROOT=$root VX_BUILD=$build \
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath(fullfile(getenv('VX_BUILD'), 'octave', 'edition64'));
    addpath(fullfile(getenv('VX_ROOT'), 'apps', 'faces', 'host'));
    loaded = load(getenv('VX_TEMPLATE'));
    learn_verifier(strsplit(getenv('VX_PHOTOS'), \"\\n\"), loaded.template, ...
                   fullfile(getenv('VX_ROOT'), 'apps', 'faces', 'settings.txt'));" \
  2> >(grep -v 'ignoring const execution_exception' >&2)
