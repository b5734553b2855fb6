% VX_PATCHCUT  Cuts the maps of one detected instance into patches.
%
%   patches = vx_PatchCut(maps, rowCentre, colCentre, oriShift, scaleShift, mirror, ...
%                         rowTable, colTable, numOrient, numScale, patchRows, patchCols)
%
%   Patch pixel k of orientation o and scale s reads the map of the shifted
%   (and, with mirror, reflected) orientation and scale at row
%   rowCentre + rowTable(k) and column colCentre + colTable(k).
%
%   Arguments
%     maps        cell array of single maps, all of one size (the last
%                 cell's), at least numOrient*numScale cells; the map of
%                 orientation o and scale s in cell o + s*numOrient (0-based)
%     rowCentre   added to every row offset (single)
%     colCentre   added to every column offset (single)
%     oriShift    added to the orientation index, wrapped (single, finite)
%     scaleShift  added to the scale index, not wrapped (single)
%     mirror      negative to reflect orientations (single)
%     rowTable    single array of at least patchRows*patchCols row offsets,
%                 0-based, in patch pixel (column-major) order
%     colTable    the same for columns
%     numOrient   number of orientations (truncated), at least 0
%     numScale    number of scales (single, then truncated), at least 0
%     patchRows   patch size (truncated), at least 0
%     patchCols   patch size (truncated), at least 0
%
%   Result
%     patches     new numOrient x numScale cell array; cell o + s*numOrient
%                 holds the single patchRows x patchCols patch, 0 wherever
%                 the source lies outside its map
%
%   Changed in place: nothing.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_PatchCut:class     a map is not single:
%                              "warning !! single precision required. src";
%                              rowTable or colTable is not single
%     vx:vx_PatchCut:argument  an argument is missing or maps is not a cell array
%     vx:vx_PatchCut:size      fewer than numOrient*numScale maps, maps of
%                              unequal size, or a table too short
%     vx:vx_PatchCut:range     a count below 0, or oriShift not finite
%     vx:vx_PatchCut:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_PatchCut:memory    the call would hold more than VX_MAX_BYTES bytes
%                              (default: 80% of the memory the process may
%                              have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     maps = {single(magic(4))};
%     p = vx_PatchCut(maps, 1, 1, 0, 0, 0, single([-1 0 1 0]), single([0 0 0 1]), 1, 1, 2, 2);
%
%   See also vx_BestMatch, vx_MatchPeaks, Contents.

%!test
%! m = single(reshape(1:12, 4, 3));
%! p = vx_PatchCut({m}, 1, 1, 0, 0, 0, single([-1 0 1 9]), single([0 0 0 0]), 1, 1, 2, 2);
%! assert(p{1}, single([m(1, 2) m(3, 2); m(2, 2) 0]));
