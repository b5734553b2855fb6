function vx_build(outdir, edition, verbose)
% VX_BUILD  Compile every vx_ module with this host's own mex command.
%
%   vx_build            builds the default edition into build/host-mex/edition64
%   vx_build(outdir)    builds into outdir
%   vx_build(outdir, 'edition32')
%                       builds the 32-bit edition, which reproduces the
%                       arithmetic of the 32-bit deliverables
%   vx_build(outdir, edition, 'verbose')
%                       also prints the compiler, the flags and mex's own
%                       account of every step
%
% The flags suit the compiler the host has selected: GCC (Linux, MinGW on
% Windows), clang (macOS) or Microsoft Visual C++ (COMPFLAGS). All of them
% build C++17 with no fused multiply-adds and no reassociation.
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
  compiler = compiler_settings(isOctave);
  beVerbose = nargin >= 3 && strcmp(verbose, 'verbose');
  if beVerbose
    fprintf('vx_build: compiler %s; %s=%s\n', compiler.name, compiler.variable, compiler.flags);
    fprintf('vx_build: hot loops also built with %s, and with %s where they have 512-bit code\n', ...
            compiler.avx2, compiler.avx512);
  end
  defines = {};
  if strcmp(edition, 'edition32')
    defines{end + 1} = '-DVX_EDITION32';
  elseif ~strcmp(edition, 'edition64')
    error('vx_build: edition must be ''edition64'' or ''edition32''');
  end
  if isOctave
    % Octave opens every module error with the module's name already, and
    % holds an empty cell as a 0 x 0 double.
    defines{end + 1} = '-DVX_HOST_NAMES_MODULE_IN_ERRORS';
    defines{end + 1} = '-DVX_HOST_EMPTY_CELL_IS_EMPTY_DOUBLE';
  end
  includes = {['-I' fullfile(root, 'host', 'kernel', 'include')], ...
              ['-I' fullfile(root, 'host', 'binding', 'include')], ['-I' root]};
  shared = {fullfile(root, 'host', 'binding', 'binding.cpp'), fullfile(root, 'host', 'binding', 'budget.cpp'), ...
            fullfile(root, 'host', 'kernel', 'parallel.cpp'), fullfile(root, 'host', 'binding', 'run_settings.cpp'), ...
            fullfile(root, 'host', 'binding', 'environment.cpp')};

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
    % FMA), and a third time for AVX-512 where they have code of their own
    % for it (under __AVX512F__); the module picks one set when it runs.
    objects = {};
    for loops = names(isLoops)
      sets = {'baseline', 'avx2'};
      if ~isempty(strfind(fileread(fullfile(folder, loops{1})), '__AVX512F__'))
        sets{end + 1} = 'avx512';
      end
      for set = sets
        objdir = fullfile(outdir, 'objects', name, set{1});
        if ~exist(objdir, 'dir')
          mkdir(objdir);
        end
        setFlags = [compiler.flags ' ' compiler.loops];
        if strcmp(set{1}, 'avx2')
          setFlags = [setFlags ' ' compiler.avx2];
        elseif strcmp(set{1}, 'avx512')
          setFlags = [setFlags ' ' compiler.avx512];
        end
        [~, stem] = fileparts(loops{1});
        object = fullfile(objdir, [stem compiler.object]);
        loopArgs = [defines, includes, {['-DVX_LOOPS=' set{1}], '-c', fullfile(folder, loops{1})}];
        if isOctave
          loopArgs = [loopArgs, {'-o', object}];
        else
          loopArgs = [loopArgs, {'-outdir', objdir}];
        end
        run_mex(isOctave, compiler.variable, setFlags, beVerbose, loopArgs);
        objects{end + 1} = object;
      end
    end
    args = [defines, includes, files, shared, objects, {'-output', fullfile(outdir, name)}];
    run_mex(isOctave, compiler.variable, compiler.flags, beVerbose, args);
    help = fullfile(folder, [name '.m']);
    if exist(help, 'file')
      copyfile(help, fullfile(outdir, [name '.m']));
    end
  end
  place_folder_help(root, outdir, edition);
end

function compiler = compiler_settings(isOctave)
  % The flags for the compiler the host's mex uses. The arithmetic is fixed
  % to the last bit: no fused multiply-adds, no reassociation.
  gnu = '-std=c++17 -O2 -ffp-contract=off -fno-fast-math';
  compiler = struct('name', 'g++', 'variable', 'CXXFLAGS', 'flags', gnu, 'loops', '-O3', ...
                    'avx2', '-mavx2 -mno-fma', 'avx512', '-mavx512f -mavx512bw -mno-fma', ...
                    'object', '.o');
  if isOctave
    % Octave's mex compiles with the compiler Octave was built with: GCC on
    % Linux, MinGW's GCC on Windows, clang on macOS.
    compiler.name = strtrim(mkoctfile('-p', 'CXX'));
    if ~ispc()
      compiler.flags = [gnu ' -fPIC'];
    end
    return;
  end
  selected = mex.getCompilerConfigurations('C++', 'Selected');
  compiler.name = selected(1).Name;
  if ~isempty(strfind(selected(1).Manufacturer, 'Microsoft'))
    % Visual C++ 2022 or later: /fp:precise does not contract there; AVX2
    % without /fp:contract keeps it so.
    compiler.variable = 'COMPFLAGS';
    compiler.flags = '$COMPFLAGS /std:c++17 /fp:precise /EHsc /O2';
    compiler.loops = '';
    compiler.avx2 = '/arch:AVX2';
    compiler.avx512 = '/arch:AVX512';
    compiler.object = '.obj';
  else
    % MinGW on Windows, clang on macOS, GCC on Linux.
    compiler.flags = ['$CXXFLAGS ' gnu];
    if strcmp(computer('arch'), 'win32')
      % Single arithmetic in SSE registers, never in x87 extended precision.
      compiler.flags = [compiler.flags ' -msse2 -mfpmath=sse -mstackrealign'];
    elseif strcmp(computer('arch'), 'maca64')
      compiler.avx2 = '';  % the wider sets of loops are never chosen there
      compiler.avx512 = '';
    end
  end
end

function run_mex(isOctave, variable, flags, beVerbose, args)
  if beVerbose
    args = [{'-v'}, args];
  end
  if isOctave
    setenv(variable, flags);
    mex(args{:});
  else
    mex([variable '=' flags], args{:});
  end
end

function place_folder_help(root, outdir, edition)
  % The version is the one CMake's project() names.
  cmake = fileread(fullfile(root, 'CMakeLists.txt'));
  version = regexp(cmake, 'project\(\w+ VERSION ([0-9.]+)', 'tokens', 'once');
  for name = {'Contents', 'vx_version'}
    text = fileread(fullfile(root, 'host', 'help', [name{1} '.m.in']));
    text = strrep(strrep(text, '@VX_VERSION@', version{1}), '@VX_EDITION@', edition);
    text = strrep(text, '@VX_CONTENTS_MODULES@', contents_modules(root));
    out = fopen(fullfile(outdir, [name{1} '.m']), 'w');
    fwrite(out, text);
    fclose(out);
  end
end

function text = contents_modules(root)
  % The module lines of Contents.m, as the CMake build makes them
  % (cmake/VxHelp.cmake): each module's first help line, in the order of the
  % places their tables give (vx_<Name>/arguments.hpp, kPlace), with the
  % heading of the module's road (kRoad) wherever the road changes.
  modules = dir(fullfile(root, 'vx_*'));
  names = {};
  roads = {};
  places = [];
  summaries = {};
  for m = 1:numel(modules)
    folder = fullfile(root, modules(m).name);
    if ~modules(m).isdir || ~exist(fullfile(folder, 'entry.cpp'), 'file')
      continue;
    end
    table = fileread(fullfile(folder, 'arguments.hpp'));
    road = regexp(table, 'kRoad = "([^"]+)";', 'tokens', 'once');
    place = regexp(table, 'kPlace = (\d+);', 'tokens', 'once');
    if isempty(road) || isempty(place)
      error('vx_build: %s/arguments.hpp gives no kRoad or kPlace', modules(m).name);
    end
    help = regexp(fileread(fullfile(folder, [modules(m).name '.m'])), '\n', 'split');
    names{end + 1} = modules(m).name;
    roads{end + 1} = road{1};
    places(end + 1) = str2double(place{1});
    summaries{end + 1} = regexprep(help{1}, '^% [A-Z0-9_]+  +', '');
  end
  [~, order] = sortrows([places(:), (1:numel(places))']);
  text = '';
  road = '';
  for k = order'
    if ~strcmp(roads{k}, road)
      if ~isempty(road)
        text = [text sprintf('%%\n')];
      end
      road = roads{k};
      text = [text sprintf('%% %s\n', road)];
    end
    text = [text sprintf('%%   %-16s - %s\n', names{k}, summaries{k})];
  end
  text = [text sprintf('%%\n')];
end
