## vx_setup on a tree of its own: which folder it puts on the path for each
## edition, that one edition is active at a time, and what it says when
## nothing is built.

%!function root = tree_with(folders)
%!  root = tempname();
%!  mkdir(root);
%!  copyfile(fullfile(getenv('VX_SOURCE_ROOT'), 'vx_setup.m'), root);
%!  for f = folders
%!    mkdir(fullfile(root, f{1}));
%!    fclose(fopen(fullfile(root, f{1}, ['vx_PeakPool.' mexext()]), 'w'));
%!  end
%!endfunction

%!test
%! root = tree_with({'build/octave/edition64', 'build/host-mex/edition32'});
%! here = pwd();
%! unwind_protect
%!   ## From inside the tree, its own vx_setup is the one called.
%!   cd(root);
%!   out = evalc('f64 = vx_setup();');
%!   assert(f64, fullfile(root, 'build', 'octave', 'edition64'));
%!   assert(strtrim(out), ['vx_setup: edition64 modules active, from ' f64]);
%!   assert(strtrim(evalc('vx_setup')), ['vx_setup: edition64 modules active, from ' f64]);
%!   evalc('f32 = vx_setup(''edition32'');');
%!   assert(f32, fullfile(root, 'build', 'host-mex', 'edition32'));
%!   onPath = strsplit(path(), pathsep());
%!   assert(any(strcmp(onPath, f32)) && ! any(strcmp(onPath, f64)));
%!   rmpath(f32);
%! unwind_protect_cleanup
%!   cd(here);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(root, 's');
%! end_unwind_protect

%!test
%! root = tree_with({});
%! here = pwd();
%! unwind_protect
%!   cd(root);
%!   out = evalc('folder = vx_setup(''edition32'');');
%!   assert(folder, '');
%!   assert(! isempty(strfind(out, 'no edition32 modules are built')));
%!   assert(! isempty(strfind(out, 'vx_build('''', ''edition32'')')));
%!   assert(! isempty(strfind(out, 'bash tools/build.sh')));
%!   ## Called for its lines alone, it prints no value.
%!   out = evalc('vx_setup');
%!   assert(! isempty(strfind(out, 'no edition64 modules are built')));
%!   assert(isempty(strfind(out, 'ans')), out);
%! unwind_protect_cleanup
%!   cd(here);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(root, 's');
%! end_unwind_protect

## The release's layout: each edition's folder beside vx_setup, found first.
%!test
%! root = tree_with({'edition64', 'build/octave/edition64'});
%! here = pwd();
%! unwind_protect
%!   cd(root);
%!   clear vx_setup;  # the copy in the last test's tree may still be loaded
%!   evalc('folder = vx_setup();');
%!   assert(folder, fullfile(root, 'edition64'));
%!   rmpath(folder);
%! unwind_protect_cleanup
%!   cd(here);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(root, 's');
%! end_unwind_protect

%!error <vx_setup: edition must be> vx_setup('edition16')
