## Tests of vx_PeakPool in Octave, run with the module folder on the path.

%!shared maps
%! maps = cell(1, 2);
%! maps{1} = single(reshape(0:19, 5, 4));
%! maps{2} = single(reshape(19:-1:0, 5, 4));

%!test
%! ## No shifts: MAX1 is SUM1 sampled every subsample pixels, traces are 0.
%! [m1, tr, sr, sc, so] = vx_PeakPool(2, maps, 0, 0, 2);
%! assert(size(m1), [1 2]);
%! assert(m1{1}, maps{1}(1:2:4, 1:2:4));
%! assert(tr{2}, zeros(2, 2, 'int32'));
%! assert(size(sr), [2 1]);
%! assert(class(so{1}), 'int32');

%!test
%! ## Shifts along orientation 0 (rows): the best of rows i-1, i, i+1,
%! ## with the lowest shift index on ties.
%! [m1, tr] = vx_PeakPool(1, {single([1; 5; 5; 2])}, 1, 0, 1);
%! assert(m1{1}, single([5; 5; 5; 5]));
%! assert(tr{1}, int32([2; 0; 0; 1]));

%!test
%! ## Orientation 0 of 16 with spans 2 and 1.
%! [~, ~, sr, sc, so] = vx_PeakPool(16, repmat({single(zeros(3))}, 1, 16), 2, 1, 1);
%! assert(sr{1}', int32([0 0 0 -1 -1 -1 1 1 1 -2 -2 -2 2 2 2]));
%! assert(sc{1}', zeros(1, 15, 'int32'));
%! assert(so{1}', int32([0 15 1 0 15 1 0 15 1 0 15 1 0 15 1]));

%!test
%! ## The arguments are left as they were.
%! before = maps;
%! vx_PeakPool(2, maps, 2, 1, 1);
%! assert(isequal(before, maps));

%!error <warning !! single precision required\.> vx_PeakPool(2, {single(1), 1}, 0, 0, 1)
%!error <argument 5 \(subsample\): expected at least 1, found 0> vx_PeakPool(1, {single(1)}, 0, 0, 0)
## Octave holds an empty cell as a 0 x 0 double; it reads as an empty cell,
## while an empty single is an empty map.
%!error <argument 2 \(sum1Maps\): expected an array in cell 1 \(0-based\), found an empty cell> vx_PeakPool(1, cell(1, 2), 0, 0, 1)
%!error <argument 2 \(sum1Maps\): expected a 1 x 1 array in cell 0> vx_PeakPool(1, {single([]), single(1)}, 0, 0, 1)
## Octave's sizes are 64-bit: a count beyond 32 bits is refused, never wrapped.
%!error <expected at most 2147483647 rows \(a signed 32-bit count\), found 2147483648 rows> vx_PeakPool(1, {zeros(2^31, 0, 'single')}, 0, 0, 1)
