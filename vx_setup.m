function varargout = vx_setup(edition)
% VX_SETUP  Puts the built vx modules and their help on the path.
%
%   vx_setup               the default edition, edition64
%   vx_setup('edition32')  the 32-bit edition, which reproduces the
%                          arithmetic of the 32-bit deliverables
%   folder = vx_setup(...) also returns the folder put on the path
%
%   The modules are looked for in <edition> beside vx_setup (as in the
%   Windows release), then where the two builds of this tree put them:
%   build/octave/<edition> (bash tools/build.sh, for GNU Octave) and
%   build/host-mex/<edition> (vx_build, inside this host). The folders of the
%   other edition are taken off the path, so one edition is active at a time.
%   When nothing is built yet, vx_setup says how to build and returns ''.
%
%   See also vx_build, vx_version.

  if nargin < 1
    edition = 'edition64';
  end
  editions = {'edition64', 'edition32'};
  if ~any(strcmp(edition, editions))
    error('vx:vx_setup:argument', 'vx_setup: edition must be ''edition64'' or ''edition32''');
  end
  root = fileparts(mfilename('fullpath'));
  candidates = @(e) {fullfile(root, e), fullfile(root, 'build', 'octave', e), ...
                     fullfile(root, 'build', 'host-mex', e)};

  % Every folder of either edition leaves the path first.
  onPath = strsplit(path(), pathsep());
  for e = editions
    for c = candidates(e{1})
      if any(strcmp(onPath, c{1}))
        rmpath(c{1});
      end
    end
  end

  % The folder is a result only when one is asked for, so that a plain
  % `vx_setup` at the prompt prints its line and no `ans`.
  folder = '';
  if nargout > 0
    varargout{1} = '';
  end
  for c = candidates(edition)
    if exist(fullfile(c{1}, ['vx_PeakPool.' mexext()]), 'file')
      folder = c{1};
      break;
    end
  end
  if isempty(folder)
    fprintf(['vx_setup: no %s modules are built for this host yet. Build them with\n' ...
             '  vx_build('''', ''%s'')      inside this host, or\n' ...
             '  bash tools/build.sh         in a shell (GNU Octave on Linux),\n' ...
             'then call vx_setup again.\n'], edition, edition);
    return;
  end
  addpath(folder);
  fprintf('vx_setup: %s modules active, from %s\n', edition, folder);
  if nargout > 0
    varargout{1} = folder;
  end
end
