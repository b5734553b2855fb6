#!/usr/bin/env bash
# The face benchmark: fetches its photos (apps/faces/fetch_benchmark.sh), runs
# apps/faces/detect.sh --top 0 on them, and prints per photo the rank of each
# face boxed by hand in apps/faces/face_benchmark.txt, and per half the faces
# at rank 1 and in the top 5, the average precision and the time per photo.
#   bash apps/faces/evaluate.sh [--half 1|2] [--pictures DIR] [--threshold T]
# Settings are chosen on half 1; half 2 is held back. The detect command's
# output goes to <build>/benchmark/detections.txt, its pictures to DIR
# (default <build>/benchmark). --threshold T is the detect command's (default
# its own). Detections are matched to faces one to one, greedily by score.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
halves="[1 2]"
pictures=$build/benchmark
threshold=()
while [ $# -gt 0 ]; do
  case "$1" in
    --half) halves=${2:?--half needs 1 or 2}; shift 2 ;;
    --pictures) pictures=${2:?--pictures needs a folder}; shift 2 ;;
    --threshold) threshold=(--threshold "${2:?--threshold needs a number}"); shift 2 ;;
    *) echo "usage: bash apps/faces/evaluate.sh [--half 1|2] [--pictures DIR] [--threshold T]" >&2; exit 2 ;;
  esac
done
case "$halves" in 1|2|"[1 2]") ;; *) echo "evaluate.sh: --half takes 1 or 2" >&2; exit 2 ;; esac
list=$root/apps/faces/face_benchmark.txt
folder=$(bash "$root/apps/faces/fetch_benchmark.sh")
if [ "$halves" = "[1 2]" ]; then
  photos=$(grep -v '^#' "$list" | awk 'NF {print $2}' | uniq)
else
  photos=$(grep -v '^#' "$list" | awk -v h="$halves" 'NF && $1 == h {print $2}' | uniq)
fi
mkdir -p -- "$pictures"
output=$pictures/detections.txt
args=()
for p in $photos; do args+=("$folder/$p"); done
bash "$root/apps/faces/detect.sh" --top 0 "${threshold[@]}" --pictures "$pictures" -- "${args[@]}" > "$output"
# Paths reach Octave as data, in the environment, never pasted into its code.
VX_ARG_FACES=$root/apps/faces/host VX_ARG_LIST=$list VX_ARG_OUTPUT=$output VX_ARG_FOLDER=$folder \
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath(getenv('VX_ARG_FACES'));
  evaluate_benchmark(getenv('VX_ARG_LIST'), getenv('VX_ARG_OUTPUT'), getenv('VX_ARG_FOLDER'), $halves);"
