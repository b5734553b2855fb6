#!/usr/bin/env bash
# Finds faces in photos with the main job's face template:
#   bash apps/faces/detect.sh [OPTIONS] [--] PHOTO...
#
# For each photo, in the order given: '# PHOTO: N detections in T s', then,
# best first, one line per detection, 'top bottom left right score': the box
# covers rows top..bottom-1 and columns left..right-1 (0-based pixel edges)
# of the upright photo (an EXIF orientation tag is applied). A photo with no
# face prints only its header line. A photo that cannot be read (not an
# image, truncated, a folder, missing), is smaller than the template's
# 25-pixel frame, or whose picture cannot be written prints the one line
# '# PHOTO: error: REASON', on stdout and on stderr, and the others go on.
# Photos of more than 25 million pixels are refused; those of more than a
# million are searched from the face that fills the template's frame with
# the photo resized to a million pixels (about 90 pixels for 4000 x 3000).
# Progress goes to stderr: a line per photo, and per resolution for photos
# of more than a million pixels.
#
# Options:
#   --threshold T  detections scoring below T are dropped (default 8.0). The
#                  score is the log likelihood ratio of face over background,
#                  less a penalty for the number of places searched and what
#                  the verification stage takes off; on 45 face-free photos
#                  one detection in 10 photos reaches 8.0
#                  (apps/faces/calibrate_threshold.sh). Lower it to find more
#                  faces and more false ones.
#   --top K        keep the best K detections per photo (default 10; 0: all)
#   --pictures DIR write DIR/NAME_faces.png for each photo (NAME_2_faces.png
#                  for a second photo called NAME), its boxes labelled with
#                  rank and score, a legend under it (none without this option)
#   --jobs N       share the photos among N Octave processes (default: one
#                  per CPU, at most one per photo); lines still come in order
#   --             end of options: what follows are photos
# The template is $VX_TEMPLATE (default <build>/face_template.mat); when it
# is missing it is learned first and saved there.
#
# Exit status: 0 every photo was searched, 1 some photos got an error line,
# 2 a usage error or no template (nothing searched).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
template=${VX_TEMPLATE:-$build/face_template.mat}
top=10
threshold=""   # empty: the threshold of apps/faces/settings.txt
pictures=""
jobs=""
images=()
usage="usage: bash apps/faces/detect.sh [--threshold T] [--top K] [--pictures DIR] [--jobs N] [--] PHOTO..."
die() { echo "detect.sh: $*" >&2; exit 2; }
value() { [ $# -ge 2 ] || die "$1 needs a value (see --help)"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --top) value "$@"; top=$2; shift 2 ;;
    --threshold) value "$@"; threshold=$2; shift 2 ;;
    --pictures) value "$@"; pictures=$2; shift 2 ;;
    --jobs) value "$@"; jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; images+=("$@"); break ;;
    -?*) die "unknown option $1 (a photo whose name starts with - goes after --)" ;;
    *) images+=("$1"); shift ;;
  esac
done
[ ${#images[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
case "$top" in ''|*[!0-9]*) die "--top takes a whole number, not '$top'" ;; esac
[ -z "$threshold" ] || [[ "$threshold" =~ ^-?([0-9]+\.?[0-9]*|\.[0-9]+)$ ]] || die "--threshold takes a number, not '$threshold'"
case "$jobs" in '') jobs=$(nproc) ;; *[!0-9]*|0*) die "--jobs takes a whole number from 1, not '$jobs'" ;; esac
[ "$jobs" -le ${#images[@]} ] || jobs=${#images[@]}
if [ -n "$pictures" ]; then
  mkdir -p -- "$pictures" 2>/dev/null || die "cannot make the pictures' folder $pictures"
  [ -w "$pictures" ] || die "cannot write into the pictures' folder $pictures"
  pictures=$(cd -- "$pictures" && pwd)
fi
# The modules are built again only when a source file changed since the last
# build that this command made (or the build folder has none).
stamp=$build/detect-build.stamp
if [ "${VX_SKIP_BUILD:-0}" != 1 ] || [ ! -d "$build/octave/edition64" ]; then
  if [ ! -f "$stamp" ] || [ ! -d "$build/octave/edition64" ] ||
     [ -n "$(find "$root" -path "$build" -prune -o -path "$root/.git" -prune -o \
               -newer "$stamp" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o \
               -name 'CMakeLists.txt' -o -name '*.cmake' \) -print -quit)" ]; then
    touch "$stamp.new"
    bash "$root/tools/build.sh" >/dev/null || die "the build failed (run bash tools/build.sh)"
    mv "$stamp.new" "$stamp"
  fi
fi
VX_DATA_DIR=$(bash "$root/tools/fetch_data.sh")
export VX_DATA_DIR VX_ROOT=$root VX_BUILD=$build VX_TEMPLATE=$template
# Octave's OpenMP threads sleep when idle unless asked otherwise: spinning,
# they took CPU from the search on a busy machine, while on an idle one
# they still shorten it (one OpenMP thread: 0.25 s against 0.15 s on a
# 512 x 512 photo).
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
# The C library keeps up to 64 MB of freed memory for new arrays and takes
# arrays under 32 MB from it (the values the batch's workers get), unless
# MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ are set: every
# resolution's maps are new arrays, and the memory given back to the system
# after one resolution was faulted in again, page by page, for the next (a
# 512 x 512 photo: 0.079-0.109 s and 0.28-0.30 s of CPU kept, 0.118-0.154 s
# and 0.43-0.47 s given back; a 3000 x 2000 photo peaks at 0.70-0.71 GB either
# way).
export MALLOC_TRIM_THRESHOLD_=${MALLOC_TRIM_THRESHOLD_:-67108864}
export MALLOC_MMAP_THRESHOLD_=${MALLOC_MMAP_THRESHOLD_:-33554432}

octave() {
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath(fullfile(getenv('VX_BUILD'), 'octave', 'edition64'));
    addpath(fullfile(getenv('VX_ROOT'), 'apps', 'faces', 'host'));
    $1" 2> >(grep -v 'ignoring const execution_exception' >&2)
}
if [ ! -e "$template" ]; then
  echo "# learning the template into $template"
  octave "learn_face_template(getenv('VX_TEMPLATE'));" >/dev/null ||
    die "could not learn the template into $template"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each photo's picture name: NAME_faces.png, NAME_2_faces.png for the second
# photo called NAME, and so on.
declare -A seen=()
lists=()
# 1 once any photo has an error line: the ones this script writes are
# counted here, and an Octave process that wrote one ends with status 1
# (a name holding a line break is no line to search for).
status=0
for ((w = 0; w < jobs; w++)); do : > "$work/list$w"; done
for ((i = 0; i < ${#images[@]}; i++)); do
  f=${images[i]}
  picture=""
  if [ -n "$pictures" ]; then
    name=$(basename -- "$f"); name=${name%.*}
    seen[$name]=$(( ${seen[$name]:-0} + 1 ))
    [ "${seen[$name]}" -eq 1 ] || name=${name}_${seen[$name]}
    picture=$pictures/${name}_faces.png
  fi
  if [ -d "$f" ]; then
    printf '# %s: error: is a directory\n' "$f" | tee "$work/$i.txt" >&2
    status=1
  elif [ ! -e "$f" ]; then
    printf '# %s: error: no such file\n' "$f" | tee "$work/$i.txt" >&2
    status=1
  else
    path=$(cd -- "$(dirname -- "$f")" && pwd)/$(basename -- "$f")
    case "$path$f$picture" in
      *$'\t'*|*$'\n'*) printf '# %s: error: a tab or line break in its name\n' "$f" | tee "$work/$i.txt" >&2
                        status=1 ;;
      *) printf '%s\t%s\t%s\t%s\n' "$path" "$f" "$picture" "$work/$i.txt" >> "$work/list$(( i % jobs ))" ;;
    esac
  fi
done
# The modules' threads shared among the processes (same results for any count).
export VX_NUM_THREADS=${VX_NUM_THREADS:-$(( $(nproc) / jobs > 0 ? $(nproc) / jobs : 1 ))}
pids=()
for ((w = 0; w < jobs; w++)); do
  [ -s "$work/list$w" ] || continue
  VX_LIST=$work/list$w octave "exit(detect_command(getenv('VX_LIST'), struct('top', $top${threshold:+, 'threshold', $threshold}, 'template', getenv('VX_TEMPLATE'))) > 0);" &
  pids+=($!)
done
# Every photo's lines in the photos' order, as soon as they are there; a
# photo whose process ended before it is an error too.
running() { local p; for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
for ((i = 0; i < ${#images[@]}; i++)); do
  while [ ! -f "$work/$i.txt" ] && running; do sleep 0.02; done
  if [ ! -f "$work/$i.txt" ]; then
    printf '# %s: error: not searched: its Octave process ended first (out of memory?)\n' \
      "${images[i]}" | tee "$work/$i.txt" >&2
    status=1
  fi
  cat "$work/$i.txt"
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
