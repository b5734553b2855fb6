#!/usr/bin/env bash
# Fuzzes every module (or the ones named) under the address and
# undefined-behaviour sanitizers, through our own host, starting from the
# seed corpus in <module>/tests/corpus. The modules run side by side,
# VX_FUZZ_JOBS at a time (default: the number of CPUs). Prints the
# executions and findings of each module; fails when any module has a
# finding, whose input is kept in <build>/findings/<module>/ until that
# module is fuzzed again.
#   bash tools/fuzz.sh [SECONDS] [vx_Module ...]   fuzz SECONDS each (default 60)
#   bash tools/fuzz.sh 0 [vx_Module ...]           replay the seed corpus once
#   bash tools/fuzz.sh --runs=N [vx_Module ...]    N inputs each (seeds first), reproducibly
# SECONDS grows <build>/corpus/<module> from run to run. --runs=N starts from
# the seed corpus alone, with a fixed random seed and no reloading, so the
# same tree tries the same inputs and gives the same answer every time, as
# CI needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
runs=
case "$seconds" in
  --runs=*) runs=${seconds#--runs=}; seconds=0 ;;
esac
[ $# -gt 0 ] && shift
build=${VX_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VX_FUZZ_JOBS:-$(nproc)}

bash "$root/tools/setup.sh"
bash "$root/tools/setup-fuzz.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON \
  -DVX_WITH_OCTAVE=OFF -DVX_WITH_TESTS=OFF -DVX_WITH_BENCHMARKS=OFF -DVX_WITH_PYTHON=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ $# -gt 0 ]; then
  modules=("$@")
else
  modules=()
  for dir in "$root"/vx_*/; do
    [ -f "$dir/entry.cpp" ] && modules+=("$(basename "$dir")")
  done
fi

fuzz_one() {
  local module=$1
  local corpus="corpus/$module" findings="findings/$module"
  local launch=(env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1)
  # One worker per module; a run ends after `seconds`, after `runs` inputs,
  # or at its first finding.
  local limit=(-max_total_time="$seconds")
  if [ -n "$runs" ]; then
    corpus="corpus-runs/$module"
    limit=(-runs="$runs" -seed=1 -reload=0)
    # The coverage that steers the mutations must repeat too. It follows
    # the order of sorted pointers (the entries' aliasing checks), so the
    # addresses are fixed where the host lets us, and with them the
    # environment and the arguments, whose size moves the stack and the
    # heap. The modules run on the calling thread: how often a worker's
    # loop turns depends on timing.
    launch=(env -i PATH=/usr/bin:/bin "${launch[@]:1}" VX_NUM_THREADS=1)
    if setarch "$(uname -m)" -R true 2>/dev/null; then launch+=(setarch "$(uname -m)" -R); fi
  elif [ "$seconds" -eq 0 ]; then
    limit=(-runs=0)
  fi
  # Paths relative to the build folder: the same length wherever it lies.
  cd "$build"
  if [ -n "$runs" ]; then rm -rf "$corpus"; fi
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" logs
  "${launch[@]}" "fuzz/fuzz_$module" "${limit[@]}" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "seeds/$module" >"logs/$module.log" 2>&1
}

# seeds/<module>: the module's own seed corpus (empty for a module without one).
rm -rf "$build/seeds"
mkdir -p "$build/seeds"
for module in "${modules[@]}"; do
  if [ -d "$root/$module/tests/corpus" ]; then
    ln -s "$root/$module/tests/corpus" "$build/seeds/$module"
  else
    mkdir "$build/seeds/$module"
  fi
done
running=0
for module in "${modules[@]}"; do
  fuzz_one "$module" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
printf '%-18s %12s %9s\n' module executions findings
for module in "${modules[@]}"; do
  log="$build/logs/$module.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Slow units are libFuzzer's notes, not findings: the harness itself ends
  # a run whose call passes 10 s.
  found=$(find "$build/findings/$module" -type f ! -name 'slow-unit-*' | wc -l)
  if grep -qE '^(==[0-9]+==ERROR|FINDING|SUMMARY: )' "$log"; then found=$((found > 0 ? found : 1)); fi
  printf '%-18s %12s %9s\n' "$module" "${execs:-?}" "$found"
  if [ "$found" -ne 0 ] || [ -z "$execs" ]; then
    status=1
    echo "--- $log" >&2
    grep -E 'FINDING|ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 >&2 || tail -20 "$log" >&2
  fi
done
exit $status
