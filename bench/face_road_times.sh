#!/usr/bin/env bash
# The face road's detect step timed side by side in one run, before and now:
#   bash bench/face_road_times.sh [ROUNDS]     (default 3)
# "before" runs today's detect_faces with the resizing and SUM1 filtering
# host scripts (resize_image.m, sum1_maps.m) of commit $VX_BEFORE_COMMIT
# (default 59f10b1, the last without vx_BlurResize and vx_EnergyMaps) put
# first on the path; "now" runs the current scripts. Both use this tree's
# build. The photos: astronaut.png (512 x 512) and the same photo enlarged
# to 2000 x 3000 by linear interpolation (made once). For each photo it
# checks that both roads give the same boxes and scores, then prints each
# road's median detect_faces time over ROUNDS calls (the Octave session's
# start and the template's loading not counted), the load average, and the
# Python road's median (vxfaces.detect.detect_faces, now only) beside it.
# Octave runs as apps/faces/detect.sh runs it, its OpenMP threads sleeping
# when idle unless OMP_WAIT_POLICY says otherwise.
# Where Debian's python3-opencv and opencv-data are installed (the bench
# does not install them), the peer a user would pick instead is timed
# beside them: the classical frontal-face cascade, on one thread, default
# settings, on the same grey photos.
# The template is the main job's ($VX_TEMPLATE, default
# <build>/face_template.mat); run bash tools/main.sh first if it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
rounds=${1:-3}
case "$rounds" in ''|*[!0-9]*|0) echo "usage: bash bench/face_road_times.sh [ROUNDS]" >&2; exit 2 ;; esac
commit=${VX_BEFORE_COMMIT:-59f10b1}
template=${VX_TEMPLATE:-$build/face_template.mat}
[ -f "$template" ] || { echo "face_road_times.sh: no template at $template (run bash tools/main.sh)" >&2; exit 2; }
data=$(bash "$root/tools/fetch_data.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/before"
# The commit's scripts, wherever the face application lay then.
for f in resize_image.m sum1_maps.m; do
  git -C "$root" show "$commit:apps/faces/host/$f" > "$work/before/$f" 2>/dev/null ||
    git -C "$root" show "$commit:examples/$f" > "$work/before/$f"
done
big=${TMPDIR:-/tmp}/vx-face-road-2000x3000.png
# Paths go to Octave as data, in the environment.
VX_ARG_MODULES=$build/octave/edition64 VX_ARG_HOST=$root/apps/faces/host VX_ARG_BEFORE=$work/before \
VX_ARG_BIG=$big VX_ARG_DATA=$data VX_ARG_TEMPLATE=$template VX_ARG_ROUNDS=$rounds \
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive} octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_HOST'));
  big = getenv('VX_ARG_BIG'); before = getenv('VX_ARG_BEFORE'); rounds = str2double(getenv('VX_ARG_ROUNDS'));
  astronaut = fullfile(getenv('VX_ARG_DATA'), 'astronaut.png');
  if ~exist(big, 'file')
    rgb = double(imread(astronaut)) / 255;
    [c, r] = meshgrid(linspace(1, 512, 3000), linspace(1, 512, 2000));
    enlarged = zeros(2000, 3000, 3);
    for k = 1:3, enlarged(:, :, k) = interp2(rgb(:, :, k), c, r, 'linear'); end
    imwrite(uint8(round(enlarged * 255)), big);
  end
  loaded = load(getenv('VX_ARG_TEMPLATE'));
  photos = {astronaut, big};
  for p = 1:numel(photos)
    image = read_photo(photos{p});
    seconds = zeros(rounds, 2);
    for k = 1:rounds
      for road = 1:2
        if road == 1, addpath(before); else, rmpath(before); end
        found{road} = detect_faces(image, loaded.template);
        seconds(k, road) = found{road}.seconds;
      end
    end
    assert(isequal(found{1}.boxes, found{2}.boxes) && isequal(found{1}.scores, found{2}.scores), ...
           'the roads found different boxes');
    [~, busy] = system('cut -d\" \" -f1-3 /proc/loadavg');
    printf('%d x %d: detect_faces before %.3f s, now %.3f s (median of %d; same boxes; load %s)\n', ...
           rows(image), columns(image), median(seconds(:, 1)), median(seconds(:, 2)), rounds, strtrim(busy));
  end" 2> >(grep -v 'ignoring const execution_exception' >&2)
PYTHONPATH=$build/python:$root/apps/faces/python /usr/bin/python3 - "$data/astronaut.png" "$big" "$template" "$rounds" <<'PY'
import statistics, sys, time
from vxfaces import detect, maps, store
template = store.load_template(sys.argv[3])
for path in sys.argv[1:3]:
    grey = maps.read_photo(path)[1]
    times = []
    for _ in range(int(sys.argv[4])):
        start = time.perf_counter()
        detect.detect_faces(grey, template)
        times.append(time.perf_counter() - start)
    print('%d x %d: Python detect_faces now %.3f s (median of %s)' % (grey.shape + (statistics.median(times), sys.argv[4])))
try:
    import cv2
    import numpy as np
    cascade = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')
    cv2.setNumThreads(1)
except Exception:
    cascade = None
for path in sys.argv[1:3] if cascade is not None and not cascade.empty() else []:
    grey = np.round(maps.read_photo(path)[1] * 255).astype(np.uint8)
    times = []
    for _ in range(int(sys.argv[4])):
        start = time.perf_counter()
        cascade.detectMultiScale(grey)
        times.append(time.perf_counter() - start)
    print('%d x %d: peer cascade, one thread, %.3f s (median of %s)' % (grey.shape + (statistics.median(times), sys.argv[4])))
PY
