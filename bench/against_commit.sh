#!/usr/bin/env bash
# Times the pooling and scoring kernels on one thread against an earlier
# commit's, alternating in one run, then prints the probes and the big calls
# at 1, 2, 4 and 8 threads:
#
#   bash bench/against_commit.sh [commit] [rounds]     (default e93bf3d, 3)
#
# The earlier commit is built from `git archive` in a scratch folder with
# its own benchmark files, and the calls are matched by name: earlier
# kernels read the thread count from the environment instead of taking it,
# so this tree's benchmark files do not build against them. Needs this tree built
# (tools/build.sh). Run it at normal priority on a quiet machine; the load
# average is printed beside each round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-e93bf3d}
rounds=${2:-3}
new=${VX_BUILD_DIR:-$root/build}/bench/vx_bench
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

git -C "$root" archive "$commit" | tar -x -C "$scratch"
nice -n 10 cmake -S "$scratch" -B "$scratch/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 10 cmake --build "$scratch/build" -j "$(nproc)" --target vx_bench >/dev/null
old=$scratch/build/bench/vx_bench

calls='BM_poolMax1Maps$|BM_scoreTemplates$|(poolMax1Maps|scoreTemplates)Big/1/'
for round in $(seq "$rounds"); do
  for side in "$commit:$old" "this tree:$new"; do
    echo "== round $round, ${side%%:*}, one thread   ($(uptime | sed 's/.*load/load/'))"
    VX_NUM_THREADS=1 "${side#*:}" --benchmark_filter="$calls" 2>/dev/null | grep '^BM'
  done
done
echo "== this tree: probes and big calls   ($(uptime | sed 's/.*load/load/'))"
"$new" --benchmark_filter='streamProbe|inCacheScoreProbe|poolMax1MapsBig|poolIntoHostMapsBig|scoreTemplatesBig' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^BM.*median'
