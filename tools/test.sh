#!/usr/bin/env bash
# Every test: kernel tests (both editions), entry tests through our own host,
# and Octave tests on the Octave build (both editions).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
bash "$root/tools/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
