#!/usr/bin/env bash
# Finds faces in photos with the main job's face template:
#   bash tools/detect.sh IMAGE... [--top K] [--pictures DIR] [--jobs N]
# For each image it prints '# IMAGE: N detections in T s' and then, best
# first, one line per detection: 'top bottom left right score', the box
# covering rows top..bottom-1 and columns left..right-1 (0-based pixel
# edges). --top K keeps the best K (default 10; 0 keeps every detection
# above the threshold). A picture NAME_faces.png of each image with its
# detections goes beside the image, or into DIR. The template is the file
# the main job writes ($VX_TEMPLATE, default <build>/face_template.mat); when
# it is missing it is learned first and saved there. --jobs N shares the
# photos among N Octave processes (default: one per CPU, at most one per
# photo); the lines come out in the photos' order all the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
template=${VX_TEMPLATE:-$build/face_template.mat}
top=10
pictures=""
jobs=""
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=${2:?--top needs a number}; shift 2 ;;
    --pictures) pictures=${2:?--pictures needs a folder}; shift 2 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "detect.sh: unknown option $1" >&2; exit 2 ;;
    *) images+=("$1"); shift ;;
  esac
done
[ ${#images[@]} -gt 0 ] || { echo "usage: bash tools/detect.sh IMAGE... [--top K] [--pictures DIR] [--jobs N]" >&2; exit 2; }
case "$top" in ''|*[!0-9]*) echo "detect.sh: --top takes a whole number, not '$top'" >&2; exit 2 ;; esac
case "$jobs" in '') jobs=$(nproc) ;; *[!0-9]*|0*) echo "detect.sh: --jobs takes a whole number from 1, not '$jobs'" >&2; exit 2 ;; esac
[ "$jobs" -le ${#images[@]} ] || jobs=${#images[@]}
quoted=()
for f in "${images[@]}"; do
  [ -f "$f" ] || { echo "detect.sh: no such image: $f" >&2; exit 2; }
  path=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  quoted+=("'${path//\'/\'\'}'")
done
if [ -n "$pictures" ]; then
  mkdir -p "$pictures"
  pictures=$(cd "$pictures" && pwd)
fi
if [ ! -d "$build/octave/edition64" ] || [ "${VX_SKIP_BUILD:-0}" != 1 ]; then
  bash "$root/tools/build.sh" >/dev/null
fi
VX_DATA_DIR=$(bash "$root/tools/fetch_data.sh")
export VX_DATA_DIR
# detect_command on the photos numbered first, first + step, ... (from 0),
# each photo's lines into its own file when a folder is given.
run() {
  local first=$1 step=$2 lines=$3 list="" files="" i
  for ((i = first; i < ${#quoted[@]}; i += step)); do
    list+="${quoted[i]},"
    files+="'${lines//\'/\'\'}/$i.txt',"
  done
  [ -n "$lines" ] && files=", {${files%,}}" || files=""
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath('$build/octave/edition64'); addpath('$root/examples');
    detect_command({${list%,}}, $top, '${pictures//\'/\'\'}', '${template//\'/\'\'}'$files);" \
    2> >(grep -v 'ignoring const execution_exception' >&2)
}
if [ "$jobs" -le 1 ]; then
  run 0 1 ""
  exit
fi
lines=$(mktemp -d)
trap 'rm -rf "$lines"' EXIT
first=0
if [ ! -e "$template" ]; then
  # The first photo learns and saves the template before the others start.
  run 0 ${#quoted[@]} ""
  first=1
  [ ${#quoted[@]} -gt 1 ] || exit 0
  [ "$jobs" -lt ${#quoted[@]} ] || jobs=$(( ${#quoted[@]} - 1 ))
fi
# The modules' threads shared among the processes (same results for any count).
export VX_NUM_THREADS=${VX_NUM_THREADS:-$(( $(nproc) / jobs > 0 ? $(nproc) / jobs : 1 ))}
pids=()
for ((w = 0; w < jobs; w++)); do
  run $((first + w)) "$jobs" "$lines" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=$?
done
# Every photo's lines in order, up to the first photo that did not finish.
for ((i = first; i < ${#quoted[@]}; i++)); do
  [ -f "$lines/$i.txt" ] || { [ "$status" -ne 0 ] || status=1; break; }
  cat "$lines/$i.txt"
done
exit "$status"
