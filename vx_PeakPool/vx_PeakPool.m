% VX_PEAKPOOL  Local maximum pooling: SUM1 maps to MAX1 maps, traces and shift tables.
%
%   [max1Maps, max1Trace, shiftRow, shiftCol, shiftOri] = ...
%       vx_PeakPool(numOrient, sum1Maps, alongSpan, oriSpan, subsample)
%
%   Each MAX1 cell holds the largest SUM1 response over short shifts along
%   the element's orientation and to neighbouring orientations, sampled
%   every subsample pixels; its trace holds which shift won.
%
%   Arguments
%     numOrient   number of orientations (truncated toward zero), at least 1
%     sum1Maps    cell array of single maps, all mapHeight x mapWidth (the
%                 last cell's size); the map of orientation o and scale s,
%                 0-based, in cell o + s*numOrient (linear cell order)
%     alongSpan   largest shift along the orientation, in SUM1 pixels
%                 (truncated), at least 0
%     oriSpan     largest orientation shift to either side (truncated),
%                 0 to numOrient
%     subsample   MAX1 grid step in SUM1 pixels (truncated), at least 1
%
%   Results (n = floor(cells / numOrient) * numOrient maps are pooled)
%     max1Maps    1 x n cell of single floor(mapHeight/subsample) x
%                 floor(mapWidth/subsample) maps; MAX1 position (i, j),
%                 0-based, stands for SUM1 pixel (i*subsample, j*subsample)
%     max1Trace   1 x n cell of int32 maps of the same size: the 0-based
%                 index of the winning shift in the shift tables
%     shiftRow    n x 1 cell of int32 numshift x 1 row shifts, with
%                 numshift = (2*oriSpan + 1) * (2*alongSpan + 1)
%     shiftCol    n x 1 cell of int32 column shifts
%     shiftOri    n x 1 cell of int32 orientation indices (0-based)
%   The results are ordered orientation-fastest; vx_JointOutline reads its
%   map sets image-fastest, so the caller rearranges the cells between them.
%
%   Changed in place: nothing.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2 keeps the loops to the SSE2 baseline.
%   The results are the same bits whatever either holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_PeakPool:class     a cell of sum1Maps is not single:
%                              "warning !! single precision required."
%     vx:vx_PeakPool:argument  an argument is missing or sum1Maps is not a cell array
%     vx:vx_PeakPool:size      a map differs in size from the last cell's map
%     vx:vx_PeakPool:range     numOrient, alongSpan, oriSpan or subsample out of
%                              the ranges above, or a shift table too large
%     vx:vx_PeakPool:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_PeakPool:memory    the call would hold more than VX_MAX_BYTES bytes
%                              (default: 80% of the memory the process may
%                              have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     sum1 = {single(rand(8)), single(rand(8))};   % 2 orientations, 1 scale
%     [max1, trace, sr, sc, so] = vx_PeakPool(2, sum1, 1, 1, 2);
%     size(max1{1})                                % 4 x 4
%
%   See also vx_JointOutline, vx_MatchScore, Contents.

%!test
%! sum1 = {single(magic(4)), single(magic(4)')};
%! [max1, trace, sr, sc, so] = vx_PeakPool(2, sum1, 0, 0, 2);
%! assert(max1{1}, sum1{1}(1:2:end, 1:2:end));
%! assert(trace{2}, zeros(2, 'int32'));
%! assert(size(sr), [2 1]);

%!error <single precision required> vx_PeakPool(1, {1}, 0, 0, 1)

%!demo
%! ## A vertical stroke of varying strength in SUM1 column 5, seen by 4
%! ## orientations (0 is vertical). Pooling takes the best response within
%! ## one pixel along each orientation (alongSpan 1) and one orientation step
%! ## to either side (oriSpan 1), on a grid of every second pixel
%! ## (subsample 2): MAX1 cell k stands for SUM1 pixel 2k, both 0-based, so
%! ## MAX1 column 3 (1-based) holds SUM1 column 5. The trace says which
%! ## entry of the shift tables won at each cell.
%! sum1 = repmat({zeros(8, 'single')}, 4, 1);
%! sum1{1}(:, 5) = single([0 1 3 2 5 1 2 0]);
%! [max1, trace, shiftRow, shiftCol, shiftOri] = vx_PeakPool(4, sum1, 1, 1, 2);
%! printf('SUM1 column 5, orientation 0: %s\n', mat2str(sum1{1}(:, 5)'));
%! for o = 1:4
%!   printf('MAX1 column 3, orientation %d: %s\n', o - 1, mat2str(max1{o}(:, 3)'));
%! end
%! t = trace{1}(:, 3)' + 1;
%! printf('orientation 0, winning shifts (row, column, orientation):%s\n', ...
%!        sprintf(' (%d, %d, %d)', [shiftRow{1}(t), shiftCol{1}(t), shiftOri{1}(t)]'));
