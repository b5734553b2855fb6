## Tests of vx_MatchScore in Octave, run with the module folder on the path.

%!function t = record(row, col, ori, scale, lambda, logZ)
%!  t = struct('selectedRow', single(row), 'selectedCol', single(col), ...
%!             'selectedOri', single(ori), 'selectedScale', single(scale), ...
%!             'selectedLambda', single(lambda), 'selectedLogZ', single(logZ));
%!endfunction

%!shared maps
%! maps = {single(reshape(1:20, 5, 4)); single(reshape(21:40, 5, 4))};

%!test
%! ## A unit element at offset 0 reproduces its MAX1 map.
%! s2 = vx_MatchScore(2, maps, {record(0, 0, 1, 0, 1, 0)}, 1, 0);
%! assert(size(s2), [1 1]);
%! assert(s2{1}, maps{2});

%!test
%! ## Offsets, the outside penalty and the anchor grid.
%! s2 = vx_MatchScore(2, maps, {record([1; 9], [0; 0], [0; 0], [0; 0], [2; 1], [0.5; 0.25])}, 2, 0.125);
%! assert(size(s2{1}), [2 2]);
%! inside = 2 * maps{1}([2 4], [1 3]) - 0.5 - 0.125;
%! assert(s2{1}, single(inside - (1 * 10 + 0.25)));

%!test
%! ## A 2 x 3 cell of templates gives a 6 x 1 result.
%! s2 = vx_MatchScore(2, maps, repmat({record(0, 0, 0, 0, 1, 0)}, 2, 3), 1, 0);
%! assert(size(s2), [6 1]);

%!test
%! ## The guard prints its line before it ends the call.
%! out = evalc('try, vx_MatchScore(1, {single([1; 20000])}, {record(0, 0, 0, 0, 1, 0)}, 1, 0); catch err, msg = err.message; end');
%! assert(out, sprintf('s2value=20000.00, iOri=0,iScale=0,iRow=1,iCol=0,lambda=1.00, logZ=0.00, m1value=20000.00\n'));

%!error <for debugging: stop now> vx_MatchScore(1, {single([1; 20000])}, {record(0, 0, 0, 0, 1, 0)}, 1, 0)
%!error <warning !! single precision required\.> vx_MatchScore(2, {single(1), 1}, {}, 1, 0)
%!error <to name a map> vx_MatchScore(2, maps, {record(0, 0, 0, 1, 1, 0)}, 1, 0)

%!test
%! ## The result arrays come unset from Octave: every value is written, at
%! ## every thread count and instruction set, into memory that held other
%! ## values before. A template with no elements gives zeros, a unit element
%! ## its MAX1 map less the offset, and every setting the bits of the first.
%! old = {getenv('VX_NUM_THREADS'), getenv('VX_SIMD')};
%! unwind_protect
%!   rand('seed', 3);
%!   big = {single(rand(96, 80)); single(rand(96, 80))};
%!   none = record(zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1));
%!   n = 20;
%!   spread = record(randi([-9 9], n, 1), randi([-9 9], n, 1), randi([0 1], n, 1), zeros(n, 1), ...
%!                   rand(n, 1) + 0.5, rand(n, 1));
%!   templates = {spread; none; record(0, 0, 1, 0, 1, 0); spread};
%!   first = [];
%!   for setting = run_settings()
%!     where = use_run_setting(setting);
%!     litter = repmat({single(-7 * ones(96, 80))}, 8, 1);  # freed just before the call
%!     litter = [];
%!     s2 = vx_MatchScore(2, big, templates, 1, 0.25);
%!     assert(isequal(s2{2}, zeros(96, 80, 'single')), where);
%!     assert(isequal(s2{3}, big{2} - single(0.25)), where);
%!     assert(isequal(typecast(s2{1}(:), 'uint32'), typecast(s2{4}(:), 'uint32')), where);
%!     if isempty(first)
%!       first = s2;
%!     end
%!     assert(isequal(typecast(s2{1}(:), 'uint32'), typecast(first{1}(:), 'uint32')), where);
%!   end
%! unwind_protect_cleanup
%!   setenv('VX_NUM_THREADS', old{1});
%!   setenv('VX_SIMD', old{2});
%! end_unwind_protect
