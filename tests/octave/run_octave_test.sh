#!/bin/sh
# Runs the %!test blocks of one Octave test script against one Octave build
# folder; fails when any block fails.
#   run_octave_test.sh <octave-cli> <module folder> <script.m>
set -eu
octave=$1
modules=$2
script=$3
here=$(cd "$(dirname "$0")" && pwd)
# Paths reach Octave as data, in the environment, never pasted into its code.
export VX_ARG_MODULES="$modules" VX_ARG_HERE="$here" VX_ARG_SCRIPT="$script"
exec "$octave" --no-gui --norc --quiet --no-window-system --eval "
  addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_HERE'));
  addpath(fileparts(getenv('VX_ARG_SCRIPT')));
  [passed, total] = test(getenv('VX_ARG_SCRIPT'), 'quiet', stdout);
  printf('%d of %d passed\n', passed, total);
  exit(passed ~= total || total == 0);"
