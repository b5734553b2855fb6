function vx_build(outdir, edition)
% VX_BUILD  Compile every vx_ module with this host's own mex command.
%
%   vx_build            builds the default edition into build/host-mex/edition64
%   vx_build(outdir)    builds into outdir
%   vx_build(outdir, 'edition32')
%                       builds the 32-bit edition, which reproduces the
%                       arithmetic of the 32-bit deliverables
%
% Each module's help (vx_X.m), Contents.m and vx_version.m are placed beside
% the modules. Then addpath(outdir), or vx_setup, makes the modules callable.
% Runs in Octave and MATLAB.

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
  shared = {fullfile(root, 'host', 'src', 'binding.cpp'), fullfile(root, 'host', 'src', 'budget.cpp'), ...
            fullfile(root, 'host', 'src', 'parallel.cpp')};

  modules = dir(fullfile(root, 'vx_*'));
  for m = 1:numel(modules)
    name = modules(m).name;
    folder = fullfile(root, name);
    if ~modules(m).isdir || ~exist(fullfile(folder, 'entry.cpp'), 'file')
      continue;
    end
    sources = dir(fullfile(folder, '*.cpp'));
    names = {sources.name};
    isLoops = ~cellfun(@isempty, regexp(names, '_loops\.cpp$'));
    files = cellfun(@(f) fullfile(folder, f), names(~isLoops), 'UniformOutput', false);
    fprintf('building %s (%s)\n', name, edition);
    % Hot loops are built twice, for the SSE2 baseline and for AVX2 (never
    % FMA); the module picks one set when it runs.
    objects = {};
    for loops = names(isLoops)
      for set = {'baseline', 'avx2'}
        objdir = fullfile(outdir, 'objects', name, set{1});
        if ~exist(objdir, 'dir')
          mkdir(objdir);
        end
        setFlags = [flags ' -O3'];
        if strcmp(set{1}, 'avx2')
          setFlags = [setFlags ' -mavx2 -mno-fma'];
        end
        [~, stem] = fileparts(loops{1});
        object = fullfile(objdir, [stem '.o']);
        loopArgs = [defines, includes, {['-DVX_LOOPS=' set{1}], '-c', fullfile(folder, loops{1})}];
        if isOctave
          setenv('CXXFLAGS', [setFlags ' -fPIC']);
          mex(loopArgs{:}, '-o', object);
        else
          mex(['CXXFLAGS=$CXXFLAGS ' setFlags], loopArgs{:}, '-outdir', objdir);
        end
        objects{end + 1} = object;
      end
    end
    args = [defines, includes, files, shared, objects, {'-output', fullfile(outdir, name)}];
    if isOctave
      setenv('CXXFLAGS', [flags ' -fPIC']);
      mex(args{:});
    else
      mex(['CXXFLAGS=$CXXFLAGS ' flags], args{:});
    end
    help = fullfile(folder, [name '.m']);
    if exist(help, 'file')
      copyfile(help, fullfile(outdir, [name '.m']));
    end
  end
  place_folder_help(root, outdir, edition);
end

function place_folder_help(root, outdir, edition)
  % The version is the one CMake's project() names.
  cmake = fileread(fullfile(root, 'CMakeLists.txt'));
  version = regexp(cmake, 'project\(\w+ VERSION ([0-9.]+)', 'tokens', 'once');
  for name = {'Contents', 'vx_version'}
    text = fileread(fullfile(root, 'host', 'help', [name{1} '.m.in']));
    text = strrep(strrep(text, '@VX_VERSION@', version{1}), '@VX_EDITION@', edition);
    out = fopen(fullfile(outdir, [name{1} '.m']), 'w');
    fwrite(out, text);
    fclose(out);
  end
end
