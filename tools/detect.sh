#!/usr/bin/env bash
# Finds faces in photos with the main job's face template:
#   bash tools/detect.sh IMAGE... [--top K] [--pictures DIR]
# For each image it prints '# IMAGE: N detections in T s' and then, best
# first, one line per detection: 'top bottom left right score', the box
# covering rows top..bottom-1 and columns left..right-1 (0-based pixel
# edges). --top K keeps the best K (default 10; 0 keeps every detection
# above the threshold). A picture NAME_faces.png of each image with its
# detections goes beside the image, or into DIR. The template is the file
# the main job writes ($VX_TEMPLATE, default <build>/face_template.mat); when
# it is missing it is learned first and saved there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
template=${VX_TEMPLATE:-$build/face_template.mat}
top=10
pictures=""
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=${2:?--top needs a number}; shift 2 ;;
    --pictures) pictures=${2:?--pictures needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "detect.sh: unknown option $1" >&2; exit 2 ;;
    *) images+=("$1"); shift ;;
  esac
done
[ ${#images[@]} -gt 0 ] || { echo "usage: bash tools/detect.sh IMAGE... [--top K] [--pictures DIR]" >&2; exit 2; }
case "$top" in ''|*[!0-9]*) echo "detect.sh: --top takes a whole number, not '$top'" >&2; exit 2 ;; esac
list=""
for f in "${images[@]}"; do
  [ -f "$f" ] || { echo "detect.sh: no such image: $f" >&2; exit 2; }
  path=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  list+="'${path//\'/\'\'}',"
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
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath('$build/octave/edition64'); addpath('$root/examples');
  detect_command({${list%,}}, $top, '${pictures//\'/\'\'}', '${template//\'/\'\'}');" \
  2> >(grep -v 'ignoring const execution_exception' >&2)
