## Tests of vx_MatchPeaks in Octave, run with the module folder on the path.

%!test
%! ## One template at one resolution: best first, equal scores in
%! ## column-major order; radius 1 at scale 1 suppresses only the cell itself.
%! s2 = single([1 5; 5 2]);
%! d = vx_MatchPeaks({s2}, 1, 2);
%! assert(class(d), 'single');
%! assert(d, single([1 0 1; 0 1 1; 0 0 0; 0 0 0; 5 5 2]));

%!test
%! ## Three templates at two resolutions: the reference grid is the last
%! ## cell's size; ties go to the lower resolution, then the lower template.
%! maps = repmat({zeros(4, 6, 'single')}, 3, 2);
%! maps(:, 1) = {zeros(2, 3, 'single')};
%! maps{2, 1}(1, 1) = 8;   # template 1 at resolution 0: reference rows 0..1, cols 0..1
%! maps{3, 2}(1, 1) = 8;   # an equal value at resolution 1 does not win
%! maps{1, 2}(4, 6) = 6;
%! maps{3, 2}(4, 6) = 6;
%! d = vx_MatchPeaks(maps, 1, 1);
%! assert(d, single([0 3; 0 5; 0 1; 1 0; 8 6]));

%!test
%! ## Suppression with radius 2 at scale 1: the 3 x 3 block, not the cells
%! ## two steps away in a straight line; every score below the threshold:
%! ## a 5 x 0 result.
%! s2 = zeros(7, 'single');
%! s2(3:5, 3:5) = 9;
%! s2(4, 4) = 10;
%! s2([2 6], 4) = 8;
%! d = vx_MatchPeaks({s2}, 2.9, 8);
%! assert(d(1:2, :), single([3 1 5; 3 3 3]));
%! assert(size(vx_MatchPeaks({s2}, 2, 11)), [5 0]);

%!test
%! ## Values above 1000 print two lines and still count.
%! s2 = zeros(4, 184, 'single');
%! s2(2, 6) = 2000.5;
%! s2(4, 184) = 12.25;
%! out = evalc('d = vx_MatchPeaks({s2}, 1, 100);');
%! assert(out, sprintf('iR=0,iT=0,i=0 (1 5) of 0:(184 4), 2000.500, nT=1, nR=1\nS2=12.250\n'));
%! assert(d, single([1; 5; 0; 0; 2000.5]));
%! out = evalc('vx_MatchPeaks({single(1000.5)}, 1, 0);');
%! assert(strfind(out, 'S2=(outside the map)') > 0);
%! ## Exactly 1000 prints nothing.
%! assert(evalc('vx_MatchPeaks({single(1000)}, 1, 0);'), '');

%!test
%! ## The arguments are left as they were.
%! maps = {single(magic(6)), single(magic(6)')};
%! before = maps;
%! vx_MatchPeaks(maps, 1, 0);
%! assert(isequal(before, maps));

%!test
%! ## The detection road: SUM2 maps from vx_MatchScore, handed on as they
%! ## come back, to vx_BestMatch and (as templates x resolutions) to vx_MatchPeaks.
%! rand('seed', 1);
%! fine = {0.2 * rand(24, 'single'), 0.2 * rand(24, 'single')};
%! fine{1}(11:13, 9) = 1;     # a vertical stroke in orientation 0
%! fine{2}(5, 16:18) = 1;     # a horizontal one in orientation 1
%! coarse = {0.4 * rand(12, 'single'), 0.4 * rand(12, 'single')};
%! line = @(ori, rows, cols) struct('selectedRow', single(rows), 'selectedCol', single(cols), ...
%!     'selectedOri', single([ori ori ori]), 'selectedScale', single([0 0 0]), ...
%!     'selectedLambda', single([1 1 1]), 'selectedLogZ', single([0 0 0]));
%! templates = {line(0, [0 1 2], [0 0 0]), line(1, [0 0 0], [0 1 2])};
%! sum2 = vx_MatchScore(2, fine, templates, 1, 0);
%! [~, ~, at, ~, det] = vx_BestMatch({int32(1), int32(0)}, sum2, 0.1, int32([20 20]), 1);
%! assert(det(:, det(4, :) >= 2), single([10 4; 8 15; 0 1; 3 3]));
%! assert(at{1}(5, 16), int32(1));
%! pyramid = [vx_MatchScore(2, coarse, templates, 1, 0), sum2];
%! assert(size(pyramid), [2 2]);
%! d = vx_MatchPeaks(pyramid, 2, 2.5);
%! assert(d, single([10 4; 8 15; 1 1; 0 1; 3 3]));

%!test
%! ## An empty cell (Octave holds it as a 0 x 0 double) prints its place and
%! ## ends the call, before the class test of a later double cell. Octave
%! ## drops the message's closing line break from the error it shows.
%! for later = {single(1), 1}
%!   c = cell(2, 2);
%!   c(:, 2) = later;
%!   c{1} = single([1 2; 3 4]);
%!   out = evalc('try, vx_MatchPeaks(c, 1, 0); err = []; catch err, end');
%!   assert(out, sprintf('iRes=0, iTemplate=1\n'));
%!   assert(err.identifier, 'vx:vx_MatchPeaks:empty');
%!   assert(err.message, 'vx_MatchPeaks: error fetching SUM2 map');
%! end

%!error <warning !! single precision required\.> vx_MatchPeaks({single(1), 1}, 1, 0)
%!error <argument 2 \(suppressRadius\): expected at least 1, found 0> vx_MatchPeaks({single(1)}, 0.5, 0)
%!error <argument 1 \(sum2Maps\): expected a cell array with at least one row> vx_MatchPeaks(cell(0, 2), 1, 0)
%!error <argument 1 \(sum2Maps\): expected a 1 x 2 array in row 0, column 0> vx_MatchPeaks({single([1; 2]); single([1 2])}, 1, 0)
%!error <argument 1 \(sum2Maps\): expected maps with at least one row and one column> vx_MatchPeaks({single(zeros(0, 3))}, 1, 0)
