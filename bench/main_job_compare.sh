#!/usr/bin/env bash
# The main job end to end, "before" against now, in one run:
#   bash bench/main_job_compare.sh [ROUNDS]     (default 3)
# "before" is the main job as it ran before the work on its speed, doing
# today's main-job steps: the modules of commit $VX_BEFORE_COMMIT (default
# e93bf3d), built from that commit's sources by that commit's build step
# (which configures every time), and that commit's host code for every step
# made faster since: inhibition_maps, resize_image, sum1_maps,
# response_maps, paint_pixels and draw_box as that commit has them, and
# bench/main_job_before.patch for the rest (the demo's element bars and the
# detect command's boxes painted one by one, all photos in one Octave
# process, the benchmark run after the demo). Every other script, and so
# every main-job step added since (the face benchmark's held-back half, the
# pictures' legends), is the current tree's. "now" is the current tree.
# Both trees are built before the first round, so a round times the main
# job on a built tree, as it runs every time after the first.
#
# Each round runs both, one after the other, the first of the two swapping
# every round. Every run is checked against the first "before": the same
# printed lines (times, folders and build progress aside), the same template
# and the same pictures pixel for pixel; a difference stops the script.
# It prints each run's wall time with the load average, the medians and
# their ratio. Work files go to $VX_COMPARE_DIR (default
# ${TMPDIR:-/tmp}/vx-main-job-compare).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
case "$rounds" in ''|*[!0-9]*|0) echo "usage: bash bench/main_job_compare.sh [ROUNDS]" >&2; exit 2 ;; esac
commit=${VX_BEFORE_COMMIT:-e93bf3d}
work=${VX_COMPARE_DIR:-${TMPDIR:-/tmp}/vx-main-job-compare}
before=$work/before
unset VX_BUILD_DIR VX_PICTURES VX_TEMPLATE
mkdir -p "$work"

# The "before" tree: that commit's sources, the current scripts over them,
# then that commit's forms of the steps made faster since.
if [ "$(cat "$before/.commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$before"
  mkdir -p "$before"
  git -C "$root" archive "$commit" | tar -x -C "$before"
  echo "$commit" > "$before/.commit"
fi
rm -rf "$before/examples"
cp -r "$root/examples" "$before/examples"
for f in "$root"/tools/*.sh; do
  case "$(basename "$f")" in build.sh|setup.sh|install-packages.sh) ;; *) cp "$f" "$before/tools/" ;; esac
done
for f in inhibition_maps resize_image sum1_maps response_maps paint_pixels draw_box; do
  git -C "$root" show "$commit:examples/$f.m" > "$before/examples/$f.m"
done
patch -s -p1 -d "$before" --no-backup-if-mismatch < "$root/bench/main_job_before.patch" ||
  { echo "bench/main_job_before.patch no longer applies to the current scripts" >&2; exit 1; }
echo "building both trees (nice -n 10) ..."
nice -n 10 bash "$before/tools/build.sh" > "$work/build-before.log" 2>&1 ||
  { tail -20 "$work/build-before.log"; exit 1; }
nice -n 10 bash "$root/tools/build.sh" > "$work/build-now.log" 2>&1 ||
  { tail -20 "$work/build-now.log"; exit 1; }

# One main job into $work/<label>.<round>; prints its wall time and the CPU
# time (user + system) of all its processes, in seconds.
run() {
  local tree=$1 out=$work/$2.$3 start end
  rm -rf "$out"
  mkdir -p "$out"
  start=$(date +%s.%N)
  VX_PICTURES=$out/pictures VX_TEMPLATE=$out/template.mat \
    bash "$tree/tools/main.sh" > "$out/stdout" 2> "$out/stderr" ||
    { echo "the $2 main job failed:" >&2; tail -20 "$out/stderr" >&2; exit 1; }
  end=$(date +%s.%N)
  # The second line of 'times' is this shell's finished children: the job.
  times > "$out/times"
  echo "$start $end $(sed -n 2p "$out/times")" |
    awk '{gsub(/[ms]/, " ", $3); gsub(/[ms]/, " ", $4); split($3, u, " "); split($4, s, " ");
          printf "%.1f %.1f\n", $2 - $1, u[1] * 60 + u[2] + s[1] * 60 + s[2]}'
}

# The lines a run printed from the demo on, with its folders, times and
# build progress taken out.
lines() {
  sed -n '/^images in /,$p' "$1/stdout" | sed -E \
    -e "s#$1#OUT#g" -e 's/ in [0-9.]+ s/ in T s/' -e 's/, [0-9.]+ s\)/, T s)/' \
    -e 's/[0-9.]+ s per photo/T s per photo/'
}

# Fails unless run $2 printed, saved and drew what run $1 did.
same() {
  local a=$1 b=$2 f
  diff <(lines "$a") <(lines "$b") > "$work/diff.txt" ||
    { echo "$(basename "$b") printed other lines than $(basename "$a"):" >&2; cat "$work/diff.txt" >&2; exit 1; }
  diff <(sed -E 's/ in [0-9.]+ s$//' "$a/pictures/benchmark/detections.txt") \
       <(sed -E 's/ in [0-9.]+ s$//' "$b/pictures/benchmark/detections.txt") > /dev/null ||
    { echo "$(basename "$b"): other detections than $(basename "$a")" >&2; exit 1; }
  diff <(cd "$a/pictures" && find . -name '*.png' | sort) <(cd "$b/pictures" && find . -name '*.png' | sort) > /dev/null ||
    { echo "$(basename "$b") wrote other pictures than $(basename "$a")" >&2; exit 1; }
  local differing=()
  while read -r f; do
    cmp -s "$a/pictures/$f" "$b/pictures/$f" || differing+=("$f")
  done < <(cd "$a/pictures" && find . -name '*.png' | sort)
  local list=""
  for f in "${differing[@]}"; do list+="'$f',"; done
  octave-cli --no-gui --norc --quiet --no-window-system --eval "
    warning('off', 'all');
    x = load('$a/template.mat'); y = load('$b/template.mat');
    if ~isequal(x, y), disp('template differs'); exit(1); end
    for f = {${list%,}}
      if ~isequal(imread(fullfile('$a/pictures', f{1})), imread(fullfile('$b/pictures', f{1})))
        printf('%s differs\n', f{1}); exit(1);
      end
    end" || { echo "$(basename "$b") saved or drew otherwise than $(basename "$a")" >&2; exit 1; }
}

befores=()
nows=()
beforeCpu=()
nowCpu=()
echo "load at start: $(uptime)"
for ((r = 1; r <= rounds; r++)); do
  if (( r % 2 )); then order="before now"; else order="now before"; fi
  for label in $order; do
    if [ "$label" = before ]; then tree=$before; else tree=$root; fi
    read -r seconds cpu < <(run "$tree" "$label" "$r")
    [ -n "$cpu" ] || exit 1
    if [ "$label" = before ]; then befores+=("$seconds"); beforeCpu+=("$cpu")
    else nows+=("$seconds"); nowCpu+=("$cpu"); fi
    [ "$label.$r" = before.1 ] || same "$work/before.1" "$work/$label.$r"
    printf 'round %d  %-6s %7.1f s wall %7.1f s CPU   load %s\n' "$r" "$label" "$seconds" "$cpu" \
      "$(uptime | sed 's/.*average: //')"
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
b=$(median "${befores[@]}")
n=$(median "${nows[@]}")
echo "same lines, template and pictures in every run"
echo "medians of $rounds rounds: before $b s, now $n s, ratio $(echo "$b $n" | awk '{printf "%.2f", $1 / $2}')x"
b=$(median "${beforeCpu[@]}")
n=$(median "${nowCpu[@]}")
echo "CPU time, medians: before $b s, now $n s, ratio $(echo "$b $n" | awk '{printf "%.2f", $1 / $2}')x"
echo "load at end: $(uptime)"
