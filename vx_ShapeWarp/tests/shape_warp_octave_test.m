## Tests of vx_ShapeWarp in Octave, run with the module folder on the path.

%!test
%! ## No transform: positions rounded half upward, orientations wrapped.
%! [r, c, o, s] = vx_ShapeWarp(0, 1, 1, 0, single([2.5 -2.5 -0.5]), ...
%!                             single([0.5 1.49 -1.5]), single([-1 16 33]), single([0 1 2]), 16);
%! assert(r, single([3; -2; 0]));
%! assert(c, single([1; 1; -1]));
%! assert(o, single([15; 0; 1]));
%! assert(s, single([0; 1; 2]));

%!test
%! ## A right angle of 16 turns counterclockwise; scaleShift 2 doubles.
%! [r, c, o, s] = vx_ShapeWarp(2, 1, 1, 8, single([0 1]), single([1 0]), single([0 12]), single([0 0]), 16.7);
%! assert(r, single([-2; 0]));
%! assert(c, single([0; 2]));
%! assert(o, single([8; 4]));
%! assert(s, single([2; 2]));

%!test
%! ## Empty element arrays give empty columns; the arguments stay as they were.
%! e = single([]);
%! [r, c, o, s] = vx_ShapeWarp(0, 1, 1, 3, e, e, e, e, 16);
%! assert(size(r), [0 1]);
%! assert(size(s), [0 1]);
%! ori = single([1 2]);
%! keep = ori;
%! vx_ShapeWarp(0, 1, 1, 3, single([0 0]), single([0 0]), ori, single([0 0]), 4);
%! assert(ori, keep);

%!test
%! ## Each edition rounds its own near-half position.
%! r = vx_ShapeWarp(1, 1, 1, 2, single(-5), single(1.5), single(0), single(0), 8);
%! if strcmp(getenv('VX_EDITION'), 'edition32')
%!   assert(r, single(-6));
%! else
%!   assert(r, single(-7));
%! end

%!error <warning !! single precision required\.> vx_ShapeWarp(0, 1, 1, 0, single(1), single(1), 1, single(1), 16)
%!error <warning !! single precision required\.> vx_ShapeWarp(0, 1, 1, 0, single(1), single(1), single(1), 1, 0)
%!error <argument 9 \(numOrient\): expected at least 1, found 0> vx_ShapeWarp(0, 1, 1, 0, single(1), single(1), single(1), single(1), 0.5)
%!error <argument 8 \(elemScale\): expected at least 2 elements> vx_ShapeWarp(0, 1, 1, 0, single([1 2]), single([1 2]), single([1 2]), single(1), 16)
%!error <argument 7 \(elemOri\).*found rotation \+ elemOri = inf at element 0> vx_ShapeWarp(0, 1, 1, 1e40, single(1), single(1), single(1), single(1), 16)

%!test
%! ## Orientations far below the range wrap in bounded time: 1000 elements
%! ## of about 1.6e7 exact additions each, step by step.
%! z = zeros(1000, 1, 'single');
%! tic;
%! [~, ~, o] = vx_ShapeWarp(0, 1, 1, 0, z, z, -1e9 - 64 * single(0:999)', z, 64);
%! assert(toc < 5);
%! assert(o, z + mod(-1e9, 64));
%!
%! ## VX_MAX_BYTES sets the memory a call may take.
%! old = getenv('VX_MAX_BYTES');
%! setenv('VX_MAX_BYTES', '100');
%! unwind_protect
%!   err = '';
%!   try
%!     vx_ShapeWarp(0, 1, 1, 0, z, z, z, z, 64);
%!   catch e
%!     err = e.message;
%!   end_try_catch
%!   assert(err, 'vx_ShapeWarp: needs 32.0 kB of results and working memory; the limit is 100 bytes; set VX_MAX_BYTES to change it');
%! unwind_protect_cleanup
%!   setenv('VX_MAX_BYTES', old);
%! end_unwind_protect
