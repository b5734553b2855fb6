#!/bin/sh
# Runs the %!test blocks of one Octave test script against one Octave build
# folder; fails when any block fails.
#   run_octave_test.sh <octave-cli> <module folder> <script.m>
set -eu
octave=$1
modules=$2
script=$3
here=$(cd "$(dirname "$0")" && pwd)
exec "$octave" --no-gui --norc --quiet --no-window-system --eval "
  addpath('$modules'); addpath('$here'); addpath('$(dirname "$script")');
  [passed, total] = test('$script', 'quiet', stdout);
  printf('%d of %d passed\n', passed, total);
  exit(passed ~= total || total == 0);"
