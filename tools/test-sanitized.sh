#!/usr/bin/env bash
# The kernel and entry tests once more, built with the address and
# undefined-behaviour sanitizers: any read or write outside an array, and any
# undefined operation, fails the test that makes it. (The Octave tests stay
# out: the host program is not built with the sanitizers.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_SANITIZE_BUILD_DIR:-$root/build-sanitized}
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_WITH_OCTAVE=OFF \
      -DVX_WITH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
