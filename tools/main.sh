#!/usr/bin/env bash
# The main job: install what is missing, fetch the face images, build the
# modules, and run the face demo in Octave: learn a face template from real
# faces, find the face in a photograph, print the figures and write pictures
# into $VX_PICTURES (default: <build>/pictures). The learned template is saved
# to $VX_TEMPLATE (default: <build>/face_template.mat) for apps/faces/detect.sh, and
# the face benchmark's held-back half is run with it (apps/faces/evaluate.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
pictures=${VX_PICTURES:-$build/pictures}
template=${VX_TEMPLATE:-$build/face_template.mat}
start=$(date +%s)
bash "$root/tools/build.sh"
data=$(bash "$root/tools/fetch_data.sh")
echo "images in $data"
export VX_DATA_DIR=$data
mkdir -p "$pictures"
# The face benchmark's held-back half (apps/faces/face_benchmark.txt) runs
# beside the demo: it learns the template into $template first (the same
# function, data and settings as the demo's learning, so the same template)
# and evaluates with it. Its lines are printed after the demo's.
benchmark=$(mktemp -d)
# Paths reach Octave as data, in the environment (VX_ARG_*), and are never
# pasted into the code it runs.
export VX_ARG_MODULES=$build/octave/edition64 VX_ARG_EXAMPLES=$root/examples \
       VX_ARG_FACES=$root/apps/faces/host VX_ARG_TEMPLATE=$template VX_ARG_PICTURES=$pictures
trap 'wait; rm -rf "$benchmark"' EXIT
{
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_FACES'));
    learn_face_template(getenv('VX_ARG_TEMPLATE'));" &&
  VX_SKIP_BUILD=1 VX_TEMPLATE=$template bash "$root/apps/faces/evaluate.sh" --half 2 --pictures "$pictures/benchmark"
} > "$benchmark/lines" 2> "$benchmark/errors" &
evaluation=$!
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_EXAMPLES')); addpath(getenv('VX_ARG_FACES'));
  pool_and_score_demo;
  fprintf('\n');
  face_demo(getenv('VX_ARG_PICTURES'));" 2> >(grep -v 'ignoring const execution_exception' >&2)
echo
echo "face benchmark, held-back half (apps/faces/evaluate.sh --half 2):"
status=0
wait "$evaluation" || status=$?
cat "$benchmark/lines"
grep -v 'ignoring const execution_exception' "$benchmark/errors" >&2 || true
[ "$status" -eq 0 ] || exit "$status"
echo "main job done in $(( $(date +%s) - start )) s; pictures in $pictures"
