#!/usr/bin/env bash
# Every test: kernel tests (both editions), entry tests through our own host,
# Octave tests on the Octave build (both editions), with the face demo end to
# end on the real images, the Python tests and the source checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
bash "$root/tools/build.sh"
# The face demo's end-to-end test reads the real images.
VX_DATA_DIR=$(bash "$root/tools/fetch_data.sh")
export VX_DATA_DIR
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
