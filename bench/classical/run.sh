#!/usr/bin/env bash
# The face road beside classical detectors on the face benchmark, each scored
# with the benchmark's own rule (apps/faces/host/evaluate_benchmark.m):
#   bash bench/classical/run.sh [--c "5 ..."]
# 1. the road: apps/faces/evaluate.sh, at its threshold and at 0;
# 2. a cascade of boosted features (frontal faces, alt2), through Debian's
#    python3-opencv and opencv-data;
# 3. a HOG detector through Debian's libdlib-dev (hog_faces.cpp): its stock
#    face detector, and one learned from the road's own 100 lfw_subset faces
#    (each enlarged to 80 x 80 and padded by its edge pixels; 80-pixel
#    window, 8-pixel cells, the 100 non-faces as background), once for each
#    soft-margin constant given by --c (default 5).
# The HOG detectors search each photo enlarged twice. Every detector's boxes
# are mapped onto the benchmark's frame by a size factor and shift fitted on
# half 1 (score_detections.m). Installs the packages when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
constants="5"
while [ $# -gt 0 ]; do
  case "$1" in
    --c) constants=${2:?--c needs constants}; shift 2 ;;
    *) echo "usage: bash bench/classical/run.sh [--c \"C ...\"]" >&2; exit 2 ;;
  esac
done
bash "$root/tools/install-packages.sh" python3-opencv opencv-data libdlib-dev pkg-config
work=$build/classical
mkdir -p "$work"
g++ -O2 -std=c++17 "$here/hog_faces.cpp" -o "$work/hog_faces" $(pkg-config --cflags --libs dlib-1)
list=$root/apps/faces/face_benchmark.txt
photos=$(bash "$root/apps/faces/fetch_benchmark.sh")
data=$(bash "$root/tools/fetch_data.sh")
/usr/bin/python3 "$here/detect.py" prepare "$photos" "$list" "$work" "$data/lfw_subset.npy" 2> >(grep -v "libpng warning" >&2)
score() {  # score NAME FILE SCALE
  echo "== $1"
  octave-cli --no-gui --norc --quiet --no-window-system --eval \
    "addpath('$here'); score_detections('$root', '$2', $3)"
}
echo "== the face road (apps/faces/evaluate.sh), at its default threshold"
bash "$root/apps/faces/evaluate.sh"
echo "== the face road (apps/faces/evaluate.sh --threshold 0)"
bash "$root/apps/faces/evaluate.sh" --threshold 0
/usr/bin/python3 "$here/detect.py" cascade "$photos" "$list" \
  /usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml > "$work/cascade.txt" 2> >(grep -v "libpng warning" >&2)
score "cascade of boosted features (frontalface_alt2)" "$work/cascade.txt" 1
"$work/hog_faces" stock "$work/photos.txt" > "$work/hog_stock.txt"
score "HOG, stock face detector" "$work/hog_stock.txt" 2
for c in $constants; do
  "$work/hog_faces" "$work" "$work/photos.txt" "$c" > "$work/hog_learned_$c.txt"
  score "HOG learned from the road's 100 faces, C = $c" "$work/hog_learned_$c.txt" 2
done
