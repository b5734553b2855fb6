function vx_build(outdir, edition)
% VX_BUILD  Compile every vx_ module with this host's own mex command.
%
%   vx_build            builds the default edition into build/host-mex/edition64
%   vx_build(outdir)    builds into outdir
%   vx_build(outdir, 'edition32')
%                       builds the 32-bit edition, which reproduces the
%                       arithmetic of the 32-bit deliverables
%
% Then addpath(outdir) makes the modules callable. Runs in Octave and MATLAB.

  root = fileparts(mfilename('fullpath'));
  if nargin < 2
    edition = 'edition64';
  end
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'build', 'host-mex', edition);
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end

  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  % The arithmetic is fixed to the last bit: no fused multiply-adds and no
  % reassociation of floating-point operations.
  flags = '-std=c++17 -O2 -ffp-contract=off -fno-fast-math';
  defines = {};
  if strcmp(edition, 'edition32')
    defines{end + 1} = '-DVX_EDITION32';
  elseif ~strcmp(edition, 'edition64')
    error('vx_build: edition must be ''edition64'' or ''edition32''');
  end
  if isOctave
    % Octave opens every module error with the module's name already.
    defines{end + 1} = '-DVX_HOST_NAMES_MODULE_IN_ERRORS';
  end
  includes = {['-I' fullfile(root, 'host', 'include')], ['-I' root]};
  binding = fullfile(root, 'host', 'src', 'binding.cpp');

  modules = dir(fullfile(root, 'vx_*'));
  for m = 1:numel(modules)
    name = modules(m).name;
    folder = fullfile(root, name);
    if ~modules(m).isdir || ~exist(fullfile(folder, 'entry.cpp'), 'file')
      continue;
    end
    sources = dir(fullfile(folder, '*.cpp'));
    files = cellfun(@(f) fullfile(folder, f), {sources.name}, 'UniformOutput', false);
    args = [defines, includes, files, {binding}, {'-output', fullfile(outdir, name)}];
    fprintf('building %s (%s)\n', name, edition);
    if isOctave
      setenv('CXXFLAGS', [flags ' -fPIC']);
      mex(args{:});
    else
      mex(['CXXFLAGS=$CXXFLAGS ' flags], args{:});
    end
  end
end
