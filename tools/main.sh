#!/usr/bin/env bash
# The main job: install what is missing, build the modules for both hosts,
# and run the example in Octave.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
bash "$root/tools/build.sh"
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  addpath('$build/octave/edition64'); addpath('$root/examples');
  pool_and_score_demo;" 2> >(grep -v 'ignoring const execution_exception' >&2)
