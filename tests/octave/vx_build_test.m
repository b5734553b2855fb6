## The host-side build script, run in Octave: it compiles every module with
## Octave's own mex and the flags for its compiler, and the modules it builds
## give the CMake build's results.

%!test
%! root = getenv('VX_SOURCE_ROOT');
%! out = getenv('VX_BUILD_OUT');
%! addpath(root);
%! text = evalc('vx_build(out, ''edition64'', ''verbose'')');
%! ## The verbose account names the compiler and the flags, and the flags
%! ## reach every compile (mex -v prints each command).
%! assert(! isempty(regexp(text, 'vx_build: compiler \S+; CXXFLAGS=-std=c\+\+17 [^\n]*-ffp-contract=off', 'once')));
%! compiles = regexp(text, '[^\n]* -c [^\n]*', 'match');
%! assert(numel(compiles) > 0);
%! assert(all(! cellfun(@isempty, strfind(compiles, '-ffp-contract=off'))));
%! folders = dir(fullfile(root, 'vx_*'));
%! for m = 1:numel(folders)
%!   if exist(fullfile(root, folders(m).name, 'entry.cpp'), 'file')
%!     assert(exist(fullfile(out, [folders(m).name '.mex']), 'file') > 0, folders(m).name);
%!   end
%! end
%! addpath(out);
%! [m1, tr] = vx_PeakPool(1, {single([1; 5; 5; 2])}, 1, 0, 1);
%! assert(m1{1}, single([5; 5; 5; 5]));
%! assert(tr{1}, int32([2; 0; 0; 1]));
%! ## An empty cell, which Octave holds as a 0 x 0 double, reads as empty.
%! try
%!   vx_PeakPool(1, cell(1, 1), 0, 0, 1);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'vx:vx_PeakPool:empty');
%! end
%! ## Help, Contents and the version beside the modules, naming the edition.
%! assert(exist(fullfile(out, 'vx_PeakPool.m'), 'file') > 0);
%! assert(exist(fullfile(out, 'Contents.m'), 'file') > 0);
%! ## Contents.m lists the modules, under their roads, as the CMake build's does.
%! listing = @(file) regexp(fileread(file), '% [^\n]*road\n(%   vx_[^\n]*\n)+', 'match');
%! assert(listing(fullfile(out, 'Contents.m')), listing(fullfile(getenv('VX_ARG_MODULES'), 'Contents.m')));
%! assert(! isempty(listing(fullfile(out, 'Contents.m'))));
%! [v, e] = vx_version();
%! assert(e, 'edition64');
%! assert(strcmp(fileparts(which('vx_version')), out));
%! assert(! isempty(regexp(v, '^\d+\.\d+\.\d+$', 'once')));
