## Tests of vx_BestMatch in Octave, run with the module folder on the path.

%!test
%! ## shiftRange 0: MAX2 is SUM2 sampled every subsample cells, and every
%! ## anchor is a detection of row, col, template, score (truncated).
%! s2 = single(reshape(0:19, 5, 4) - 7.7);
%! [m2, as, at, st, det] = vx_BestMatch({int32([])}, {s2}, 0, int32(9), 2.7);
%! assert(size(m2), [1 1]);
%! assert(m2{1}, s2(1:2:3, 1:2:3));
%! assert(as{1}, zeros(2, 'int32'));
%! assert(at{1}, zeros(2, 'int32'));
%! assert(st, single([0 0]));
%! assert(class(det), 'single');
%! assert(det, single([0 2 0 2; 0 0 2 2; 0 0 0 0; -7 -5 2 4]));

%!test
%! ## The shift table: row shift fastest, single-precision steps of 1/20.
%! [~, ~, ~, st] = vx_BestMatch({int32(0)}, {single(zeros(3))}, 0.1, int32(20), 1);
%! axis = single([-0.1 -0.05 0 0.05 0.1]);
%! assert(st(:, 1)', repmat(axis, 1, 5));
%! assert(st(:, 2)', kron(axis, single(ones(1, 5))));
%! ## Accumulated steps: the value nearest zero is -2^-26 for 0.3 and size 10.
%! [~, ~, ~, st] = vx_BestMatch({int32(0)}, {single(zeros(3))}, 0.3, int32(10), 1);
%! assert(st(4, 1), single(-2^-26));

%!test
%! ## Two templates listing each other: template 0 takes over the larger
%! ## value with template 1's index; only template 1 reports that anchor.
%! [m2, ~, at, ~, det] = vx_BestMatch({int32(1), int32(0)}, {single(1), single(4.5)}, 0, int32([20 20]), 1);
%! assert([m2{:}], single([4.5 4.5]));
%! assert([at{:}], int32([1 1]));
%! assert(det, single([0; 0; 1; 4]));

%!test
%! ## Nothing found: a 4 x 0 result; the arguments are left as they were.
%! lists = {int32([]), int32(0)};
%! maps = {single(magic(4)), single(magic(4))};
%! before = {lists, maps};
%! [m2, ~, ~, st, det] = vx_BestMatch(lists, maps, -1, int32([20 20]), 1);
%! assert(size(det), [4 0]);
%! assert(size(st), [0 2]);
%! assert(m2{2}, single(-1e10 * ones(4)));
%! assert(isequal(before, {lists, maps}));

%!test
%! ## Size 20 with step 1/20 and range 0.1 searches -2..2 cells: MAX2 is the
%! ## 5 x 5 window maximum, and with distinct values an anchor is a detection
%! ## exactly where its own value is that maximum. Next to the first row and
%! ## column the upward reads stop one cell early: single(-0.05) * 20 + 1 and
%! ## single(-0.1) * 20 + 2 are tiny negative singles, which floor to -1.
%! s2 = single(reshape(randperm(99), 9, 11));
%! [m2, ~, ~, ~, det] = vx_BestMatch({int32([])}, {s2}, 0.1, int32(20), 1);
%! expected = zeros(9, 11, 'single');
%! peaks = [];
%! low = @(k) max(k - 2, min(k, 2));
%! for x = 1:11
%!   for y = 1:9
%!     w = s2(low(y):min(y + 2, 9), low(x):min(x + 2, 11));
%!     expected(y, x) = max(w(:));
%!     if s2(y, x) == expected(y, x)
%!       peaks(:, end + 1) = [y - 1; x - 1; 0; s2(y, x)];
%!     end
%!   end
%! end
%! assert(m2{1}, expected);
%! assert(det, single(peaks));

%!test
%! ## A window read a hair below a cell edge: shift -1/13 (in single) times 13
%! ## is -1.0000000374 in double; plus the anchor column 2 it rounds to the
%! ## single 0.99999994 and reads column 0, where the 6 is. Rounding the
%! ## product to single first would read column 1 and find the 3.9.
%! s2 = single([6 -3 3.9 -1 -3 -2.7; -3 2 0 1 -1 1]);
%! [m2, as, at, st, det] = vx_BestMatch({int32(zeros(0, 1))}, {s2}, 0.15, int32(13), 2.7);
%! assert(rows(st), 9);
%! assert(m2{1}, single([6 6 1]));
%! assert(as{1}, int32([4 1 2]));
%! assert(at{1}, int32([0 0 0]));
%! assert(det, single([0; 0; 0; 6]));

%!error <warning !! int32 data type required\.> vx_BestMatch({1}, {1}, 0.1, 1, 1)
%!error <warning !! single precision required\.> vx_BestMatch({int32(0)}, {1}, 0.1, 1, 1)
%!error <warning !! int32 data type required for sizeTemplates> vx_BestMatch({int32(0)}, {single(1)}, 0.1, 20, 1)
## Octave holds an empty cell as a 0 x 0 double; it reads as an empty cell.
%!error <argument 1 \(neighbourTemplates\): expected an array in cell 0 \(0-based\), found an empty cell> vx_BestMatch(cell(1, 1), {single(1)}, 0.1, int32(20), 1)
%!error <argument 1 \(neighbourTemplates\): expected template indices from 0 to 1, found 2 in cell 1> vx_BestMatch({int32(0), int32(2)}, {single(1), single(1)}, 0.1, int32([20 20]), 1)
%!error <argument 2 \(sum2Maps\): expected at least 2 cells> vx_BestMatch({int32(0), int32(1)}, {single(1)}, 0.1, int32([20 20]), 1)
%!error <argument 4 \(sizeTemplates\): expected at least 2 elements> vx_BestMatch({int32(0), int32(1)}, {single(1), single(1)}, 0.1, int32(20), 1)
%!error <argument 5 \(subsample\): expected at least 1, found 0> vx_BestMatch({int32(0)}, {single(1)}, 0.1, int32(20), 0.5)
