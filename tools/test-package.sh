#!/usr/bin/env bash
# The Octave package as a user meets it: made by tools/package.sh, installed
# with pkg into a temporary prefix (built there from source), loaded, a
# module called, its help, %!test and %!demo blocks read, the package
# described, and the face application's word on fetching the face images read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(bash "$root/tools/package.sh" "$work")
cd "$work"
# Paths reach Octave as data, in the environment, never pasted into its code.
VX_ARG_PREFIX=$work/prefix VX_ARG_PACKAGES=$work/packages VX_ARG_TARBALL=$tarball \
VX_ARG_NO_DATA=$work/no-data octave-cli --no-gui --norc --quiet --no-window-system --eval "
  prefix = getenv('VX_ARG_PREFIX');
  pkg('prefix', prefix, prefix);
  pkg('local_list', getenv('VX_ARG_PACKAGES'));
  pkg('install', getenv('VX_ARG_TARBALL'));
  pkg('load', 'vx');
  folder = fileparts(which('vx_PeakPool'));
  assert(strncmp(folder, prefix, numel(prefix)), folder);
  [m1, tr] = vx_PeakPool(1, {single([1; 5; 5; 2])}, 1, 0, 1);
  assert(m1{1}, single([5; 5; 5; 5]));
  assert(tr{1}, int32([2; 0; 0; 1]));
  text = get_help_text('vx_PeakPool');
  assert(! isempty(strfind(text, 'vx_PeakPool(numOrient, sum1Maps, alongSpan, oriSpan, subsample)')));
  [passed, total] = test('vx_PeakPool', 'quiet');
  assert(total > 0 && passed == total);
  assert(exist(fullfile(folder, 'examples', 'pool_and_score_demo.m'), 'file') == 2);
  assert(exist(fullfile(folder, 'faces', 'host', 'face_demo.m'), 'file') == 2);
  [passed, total] = test('vx_JointOutline', 'quiet');
  assert(total > 0 && passed == total);
  % The package's description, and the modules' demos, as a user asks for them.
  described = evalc('pkg describe -verbose vx');
  assert(! isempty(strfind(described, 'Depends')) && ! isempty(strfind(described, 'vx_PeakPool')), described);
  for name = {'vx_PeakPool', 'vx_MatchScore'}
    shown = evalc(sprintf('demo %s', name{1}));
    assert(! isempty(strfind(shown, 'example 1')) && isempty(strfind(shown, 'error')), shown);
  end
  % Without the face images, the installed face application says how to fetch them.
  addpath(fullfile(folder, 'faces', 'host'));
  % Its settings come from the settings file the package carries.
  assert(face_demo_settings().numOrient == 16 && detect_settings().top == 10);
  setenv('VX_DATA_DIR', getenv('VX_ARG_NO_DATA'));
  try
    vx_data_folder();
    error('vx_data_folder found images in an empty folder');
  catch err
    assert(! isempty(strfind(err.message, 'vx_fetch_data()')), err.message);
  end
  assert(exist('vx_fetch_data', 'file') == 2);
  [v, e] = vx_version();
  printf('pkg: vx %s (%s) installed, loaded and called from %s\n', v, e, folder);"
