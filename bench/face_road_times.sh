#!/usr/bin/env bash
# The face road's detect step timed side by side, before and now, and the
# Python road and the peer cascade beside them:
#   bash bench/face_road_times.sh [TURNS]     (default 3)
# The roads:
#   before  today's detect_faces with the resizing and SUM1 filtering host
#           scripts (resize_image.m, sum1_maps.m) of commit $VX_BEFORE_COMMIT
#           (default 59f10b1, the last without vx_BlurResize and
#           vx_EnergyMaps) put first on the path;
#   now     the current scripts (Octave);
#   python  vxfaces.detect.detect_faces;
#   cascade where Debian's python3-opencv and opencv-data are installed (the
#           bench does not install them), the peer a user would pick
#           instead: the classical frontal-face cascade, on one thread,
#           default settings, on the same grey photos.
# All use this tree's build. The photos: astronaut.png (512 x 512) and the
# same photo enlarged to 2000 x 3000 by linear interpolation (made once).
# Each road runs in a process of its own, the roads one after another in
# turns, TURNS times: one road's heap, threads and caches never meet
# another's calls (timed in one Octave process, the now road's calls came
# after the before road's, which left the heap of a far larger search). A
# process makes one call that is not timed (loading the modules, first
# touching its memory), then times 3 calls (the before road 1 on the large
# photo) with the detect settings; each road's figure is the median of all
# its timed calls. The Octave session's and Python's start and the template's loading
# are not counted. The untimed call's ten best detections (threshold 0) of
# before, now and python must be the same boxes and scores, bit for bit.
# Every road runs as apps/faces/detect.sh runs Octave: OpenMP threads
# sleeping when idle unless OMP_WAIT_POLICY says otherwise, and the C
# library keeping freed memory for new arrays unless MALLOC_TRIM_THRESHOLD_
# and MALLOC_MMAP_THRESHOLD_ say otherwise (VX_LIBC_AS_IS=1: the library's
# own settings).
# The template is the main job's ($VX_TEMPLATE, default
# <build>/face_template.mat); run bash tools/main.sh first if it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
turns=${1:-3}
case "$turns" in ''|*[!0-9]*|0) echo "usage: bash bench/face_road_times.sh [TURNS]" >&2; exit 2 ;; esac
commit=${VX_BEFORE_COMMIT:-59f10b1}
template=${VX_TEMPLATE:-$build/face_template.mat}
[ -f "$template" ] || { echo "face_road_times.sh: no template at $template (run bash tools/main.sh)" >&2; exit 2; }
data=$(bash "$root/tools/fetch_data.sh")
work=$(mktemp -d)
trap '[ -n "${VX_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/before"
# The commit's scripts, wherever the face application lay then.
for f in resize_image.m sum1_maps.m; do
  git -C "$root" show "$commit:apps/faces/host/$f" > "$work/before/$f" 2>/dev/null ||
    git -C "$root" show "$commit:examples/$f" > "$work/before/$f"
done
astronaut=$data/astronaut.png
big=${TMPDIR:-/tmp}/vx-face-road-2000x3000.png
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
if [ -z "${VX_LIBC_AS_IS:-}" ]; then
  export MALLOC_TRIM_THRESHOLD_=${MALLOC_TRIM_THRESHOLD_:-67108864}
  export MALLOC_MMAP_THRESHOLD_=${MALLOC_MMAP_THRESHOLD_:-33554432}
fi
quiet() { grep -v 'ignoring const execution_exception' >&2; }
# Paths go to Octave as data, in the environment.
if [ ! -f "$big" ]; then
  VX_ARG_SMALL=$astronaut VX_ARG_BIG=$big octave-cli --no-gui --norc --quiet --no-window-system --eval "
    rgb = double(imread(getenv('VX_ARG_SMALL'))) / 255;
    [c, r] = meshgrid(linspace(1, 512, 3000), linspace(1, 512, 2000));
    enlarged = zeros(2000, 3000, 3);
    for k = 1:3, enlarged(:, :, k) = interp2(rgb(:, :, k), c, r, 'linear'); end
    imwrite(uint8(round(enlarged * 255)), getenv('VX_ARG_BIG'));" 2> >(quiet)
fi

# One road's process on one photo: an untimed call at threshold 0 (ten
# detections), whose boxes and scores (%.17g) it writes to
# $work/<road>-<photo>.found, then CALLS timed calls with the detect
# settings, each time (s) appended to $work/<road>-<photo>.times.
run_octave() {  # road (before|now) photo-file tag calls
  local extra=""
  [ "$1" = before ] && extra=$work/before
  VX_ARG_MODULES=$build/octave/edition64 VX_ARG_HOST=$root/apps/faces/host VX_ARG_EXTRA=$extra \
  VX_ARG_PHOTO=$2 VX_ARG_TEMPLATE=$template VX_ARG_CALLS=$4 \
  VX_ARG_TIMES=$work/$1-$3.times VX_ARG_FOUND=$work/$1-$3.found \
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_HOST'));
    if ~isempty(getenv('VX_ARG_EXTRA')), addpath(getenv('VX_ARG_EXTRA')); end
    loaded = load(getenv('VX_ARG_TEMPLATE'));
    image = read_photo(getenv('VX_ARG_PHOTO'));
    found = detect_faces(image, loaded.template, struct('threshold', 0));
    out = fopen(getenv('VX_ARG_FOUND'), 'w');
    for i = 1:numel(found.scores)
      fprintf(out, '%.17g %.17g %.17g %.17g %.17g\n', found.boxes(i, :), found.scores(i));
    end
    fclose(out);
    times = fopen(getenv('VX_ARG_TIMES'), 'a');
    for k = 1:str2double(getenv('VX_ARG_CALLS'))
      found = detect_faces(image, loaded.template);
      fprintf(times, '%.6f\n', found.seconds);
    end
    fclose(times);" 2> >(quiet)
}
run_python() {  # road (python|cascade) photo-file tag calls
  PYTHONPATH=$build/python:$root/apps/faces/python /usr/bin/python3 - "$@" "$template" "$work" <<'PY'
import sys, time
road, photo, tag, calls, template_file, work = sys.argv[1:7]
from vxfaces import detect, maps, store
grey = maps.read_photo(photo)[1]
if road == 'python':
    template = store.load_template(template_file)
    call = lambda: detect.detect_faces(grey, template)
    found = detect.detect_faces(grey, template, detect.DetectSettings(threshold=0))
    with open('%s/%s-%s.found' % (work, road, tag), 'w') as out:
        for box, score in zip(found['boxes'], found['scores']):
            out.write(' '.join('%.17g' % v for v in list(box) + [score]) + '\n')
else:
    import cv2
    import numpy as np
    cv2.setNumThreads(1)
    cascade = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')
    grey = np.round(grey * 255).astype(np.uint8)
    call = lambda: cascade.detectMultiScale(grey)
call()
with open('%s/%s-%s.times' % (work, road, tag), 'a') as times:
    for _ in range(int(calls)):
        start = time.perf_counter()
        call()
        times.write('%.6f\n' % (time.perf_counter() - start))
PY
}
roads="before now python"
if /usr/bin/python3 -c "import cv2" 2>/dev/null &&
   [ -f /usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml ]; then
  roads="$roads cascade"
fi
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for tag in small big; do
  photo=$astronaut; size="512 x 512"
  [ "$tag" = big ] && { photo=$big; size="2000 x 3000"; }
  loads=()
  for ((turn = 1; turn <= turns; ++turn)); do
    for road in $roads; do
      calls=3
      [ "$road-$tag" = before-big ] && calls=1
      case "$road" in
        before|now) run_octave "$road" "$photo" "$tag" "$calls" ;;
        *) run_python "$road" "$photo" "$tag" "$calls" ;;
      esac
    done
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  done
  cmp -s "$work/before-$tag.found" "$work/now-$tag.found" ||
    { echo "face_road_times.sh: $size: the before and now roads found different boxes" >&2; exit 1; }
  cmp -s "$work/now-$tag.found" "$work/python-$tag.found" ||
    { echo "face_road_times.sh: $size: the Octave and Python roads found different boxes" >&2; exit 1; }
  now=$(median "$work/now-$tag.times")
  python=$(median "$work/python-$tag.times")
  printf '%s: detect_faces before %.3f s, now %.3f s; Python road %.3f s (%.2fx Octave'"'"'s)' \
    "$size" "$(median "$work/before-$tag.times")" "$now" "$python" "$(awk -v p="$python" -v n="$now" 'BEGIN { print p / n }')"
  if [[ " $roads " == *" cascade "* ]]; then
    printf '; peer cascade, one thread, %.3f s' "$(median "$work/cascade-$tag.times")"
  fi
  printf ' (medians of %d turns, each road in its own process; same boxes; load %s)\n' \
    "$turns" "${loads[*]}"
done
