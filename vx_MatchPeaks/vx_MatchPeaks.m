% VX_MATCHPEAKS  Several detections over templates and resolutions, best first, with suppression.
%
%   detections = vx_MatchPeaks(sum2Maps, suppressRadius, scoreThreshold)
%
%   The SUM2 maps of all templates at all resolutions are collapsed onto the
%   last resolution's grid; detections are taken greedily by score, each
%   suppressing its neighbours within suppressRadius cells.
%
%   Arguments
%     sum2Maps        cell array of nT rows (templates) x nR columns
%                     (resolutions) of single SUM2 maps, all maps of one
%                     column the same size; the last column's size is the
%                     reference grid
%     suppressRadius  suppression radius in cells of a detection's resolution
%                     (truncated), at least 1
%     scoreThreshold  the lowest score reported (single)
%
%   Result
%     detections      single 5 x n: row, column (0-based cells of the
%                     detection's resolution), resolution, template (0-based),
%                     score; in order of decreasing score
%
%   Changed in place: nothing. A SUM2 value above 1000 prints two lines on
%   the console and the call goes on.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2 keeps the loops to the SSE2 baseline.
%   The results are the same bits whatever either holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_MatchPeaks:class     a SUM2 map is not single:
%                                "warning !! single precision required."
%     vx:vx_MatchPeaks:empty     an empty cell, or in Octave a cell holding []: prints
%                                "iRes=<r>, iTemplate=<t>" and ends with
%                                "error fetching SUM2 map"
%     vx:vx_MatchPeaks:argument  an argument is missing or sum2Maps is not a
%                                cell array
%     vx:vx_MatchPeaks:size      no template or resolution, an empty map, or
%                                maps of one column of unequal size
%     vx:vx_MatchPeaks:range     suppressRadius below 1
%     vx:vx_MatchPeaks:memory    the call would hold more than VX_MAX_BYTES bytes
%                                (default: 80% of the memory the process may
%                                have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     det = vx_MatchPeaks({single([1 5; 5 2])}, 1, 2);
%     % det(:, 1) is row 1, column 0, resolution 0, template 0, score 5
%
%   See also vx_MatchScore, vx_BestMatch, vx_PatchCut, Contents.

%!test
%! det = vx_MatchPeaks({single([1 5; 5 2])}, 1, 2);
%! assert(det, single([1 0 1; 0 1 1; 0 0 0; 0 0 0; 5 5 2]));
