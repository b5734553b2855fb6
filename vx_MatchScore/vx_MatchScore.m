% VX_MATCHSCORE  SUM2 score maps of templates against one image's MAX1 maps.
%
%   sum2Maps = vx_MatchScore(numOrient, max1Maps, templates, subsample, elementOffset)
%
%   The score of a template at an anchor is the sum over its elements of
%   lambda * (MAX1 value under the element - elementOffset) - logZ; an
%   element outside the maps adds the outside penalty instead.
%
%   Arguments
%     numOrient      number of orientations (truncated toward zero)
%     max1Maps       cell array of single maps, all max1Height x max1Width;
%                    the map of orientation o and scale s in cell
%                    o + s*numOrient (0-based, linear cell order)
%     templates      cell array of TemplateRecords: structs whose single
%                    fields selectedRow, selectedCol (0-based offsets in MAX1
%                    cells from the anchor), selectedOri, selectedScale
%                    (0-based indices), selectedLambda and selectedLogZ hold
%                    one entry per element
%     subsample      anchor step in MAX1 cells (truncated)
%     elementOffset  subtracted once per element inside the maps (single)
%
%   Result
%     sum2Maps       nT x 1 cell (nT = number of cells of templates) of single
%                    floor(max1Height/subsample) x floor(max1Width/subsample)
%                    maps; anchor (l, k), 0-based, stands for MAX1 cell
%                    (l*subsample, k*subsample)
%
%   Changed in place: nothing. A MAX1 value above 10000 under an element
%   prints its context on the console and ends the call with
%   "for debugging: stop now".
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2 keeps the loops to the SSE2 baseline.
%   The results are the same bits whatever either holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_MatchScore:class     a MAX1 map is not single:
%                                "warning !! single precision required.";
%                                a template is not a struct or a field not single
%     vx:vx_MatchScore:argument  an argument is missing, a cell argument is not
%                                a cell array, or a template lacks a field
%     vx:vx_MatchScore:size      maps of unequal size, or fields shorter than
%                                selectedRow
%     vx:vx_MatchScore:range     an element's orientation and scale name no map
%     vx:vx_MatchScore:guard     the MAX1 value above 10000
%     vx:vx_MatchScore:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_MatchScore:memory    the call would hold more than VX_MAX_BYTES bytes
%                                (default: 80% of the memory the process may
%                                have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     t = struct('selectedRow', single(0), 'selectedCol', single(0), ...
%                'selectedOri', single(1), 'selectedScale', single(0), ...
%                'selectedLambda', single(1), 'selectedLogZ', single(0));
%     max1 = {single(rand(5, 4)); single(rand(5, 4))};
%     sum2 = vx_MatchScore(2, max1, {t}, 1, 0);   % sum2{1} equals max1{2}
%
%   See also vx_PeakPool, vx_ShapeWarp, vx_BestMatch, vx_MatchPeaks, Contents.

%!test
%! t = struct('selectedRow', single(0), 'selectedCol', single(0), ...
%!            'selectedOri', single(1), 'selectedScale', single(0), ...
%!            'selectedLambda', single(1), 'selectedLogZ', single(0));
%! max1 = {single(reshape(1:20, 5, 4)); single(reshape(21:40, 5, 4))};
%! sum2 = vx_MatchScore(2, max1, {t}, 1, 0);
%! assert(sum2{1}, max1{2});

%!demo
%! ## A template of three elements (an L: two vertical, one horizontal)
%! ## scored over MAX1 maps that hold the same L at MAX1 cell (3, 4), 1-based,
%! ## on top of weak noise. The best SUM2 anchor is that cell.
%! numOrient = 2;
%! rand('seed', 1);
%! max1 = {single(0.1 * rand(8, 10)); single(0.1 * rand(8, 10))};
%! max1{1}(3:4, 4) = 1;    % orientation 0 (vertical) at rows 3 and 4
%! max1{2}(4, 5) = 1;      % orientation 1 (horizontal) at row 4, column 5
%! t = struct('selectedRow', single([0; 1; 1]), 'selectedCol', single([0; 0; 1]), ...
%!            'selectedOri', single([0; 0; 1]), 'selectedScale', single([0; 0; 0]), ...
%!            'selectedLambda', single([2; 2; 2]), 'selectedLogZ', single([1; 1; 1]));
%! sum2 = vx_MatchScore(numOrient, max1, {t}, 1, 0);
%! [best, at] = max(sum2{1}(:));
%! [r, c] = ind2sub(size(sum2{1}), at);
%! printf('best SUM2 %.4f at anchor (%d, %d); 3 * (2 * 1 - 1) = 3 where the L lies\n', best, r, c);
