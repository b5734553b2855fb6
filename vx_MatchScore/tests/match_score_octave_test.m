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
