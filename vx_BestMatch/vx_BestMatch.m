% VX_BESTMATCH  MAX2: best SUM2 score over a window of shifts and related templates, with detections.
%
%   [max2Maps, argShift, argTemplate, shiftTable, detections] = ...
%       vx_BestMatch(neighbourTemplates, sum2Maps, shiftRange, sizeTemplates, subsample)
%
%   For every template t and anchor, MAX2 is the largest SUM2 value of t and
%   of the templates listed for t, over shifts of up to shiftRange template
%   sizes; a detection is an anchor where a template wins with its own value.
%
%   Arguments
%     neighbourTemplates  cell array, one cell per template (nT = rows x
%                         columns); cell t holds an int32 array of 0-based
%                         indices of the templates compared with t
%     sum2Maps            cell array whose first nT cells hold single SUM2
%                         maps, all sum2Height x sum2Width
%     shiftRange          half-width of the shift window in units of template
%                         size (single)
%     sizeTemplates       int32 array of at least nT entries: entry t the size
%                         of template t in SUM2 cells; the first entry, at
%                         least 1, also sets the shift step 1 / size
%     subsample           anchor step in SUM2 cells (truncated), at least 1
%
%   Results
%     max2Maps     1 x nT cell of single floor(sum2Height/subsample) x
%                  floor(sum2Width/subsample) maps
%     argShift     1 x nT cell of int32 maps: the winning shift, 0-based row
%                  of shiftTable
%     argTemplate  1 x nT cell of int32 maps: the winning template, 0-based
%     shiftTable   single shiftCount x 2: row shift, column shift
%     detections   single 4 x n: row, column (0-based SUM2 cells), template
%                  (0-based), score (the MAX2 value truncated toward zero,
%                  saturated to the signed 32-bit range)
%
%   Changed in place: nothing.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone).
%   The results are the same bits whatever it holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_BestMatch:class     a neighbour list is not int32:
%                               "warning !! int32 data type required.";
%                               a SUM2 map is not single:
%                               "warning !! single precision required.";
%                               sizeTemplates is not int32:
%                               "warning !! int32 data type required for sizeTemplates"
%     vx:vx_BestMatch:argument  an argument is missing or a cell argument is
%                               not a cell array
%     vx:vx_BestMatch:size      fewer than nT SUM2 maps or sizes, or maps of
%                               unequal size
%     vx:vx_BestMatch:range     a template index outside 0..nT-1, a first size
%                               below 1, subsample below 1, or a shift window
%                               too large
%     vx:vx_BestMatch:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_BestMatch:memory    the call would hold more than VX_MAX_BYTES bytes
%                               (default: 80% of the memory the process may
%                               have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     % two templates compared with each other, no shifts
%     [max2, argShift, argTemplate, shifts, det] = vx_BestMatch( ...
%         {int32(1), int32(0)}, {single(1), single(4.5)}, 0, int32([20 20]), 1);
%
%   See also vx_MatchScore, vx_MatchPeaks, vx_PatchCut, Contents.

%!test
%! [m2, ~, at, ~, det] = vx_BestMatch({int32(1), int32(0)}, {single(1), single(4.5)}, ...
%!                                    0, int32([20 20]), 1);
%! assert([m2{:}], single([4.5 4.5]));
%! assert([at{:}], int32([1 1]));
%! assert(det, single([0; 0; 1; 4]));
