% VX_SHAPEWARP  Scaled, stretched and rotated copy of a template's elements.
%
%   [warpedRow, warpedCol, warpedOri, warpedScale] = vx_ShapeWarp( ...
%       scaleShift, rowStretch, colStretch, rotation, ...
%       elemRow, elemCol, elemOri, elemScale, numOrient)
%
%   Positions are scaled by 2^(scaleShift/2), stretched, rotated by
%   rotation * 3.1415926 / numOrient and rounded half upward; orientations are
%   turned by rotation and wrapped into [0, numOrient); scales are shifted.
%
%   Arguments
%     scaleShift  added to every scale index (single)
%     rowStretch  extra factor of the row direction (single)
%     colStretch  extra factor of the column direction (single)
%     rotation    in orientation steps (single)
%     elemRow     single array of any shape: row of each element relative to
%                 the template's origin; its element count is numElements
%     elemCol     single array of at least numElements: column of each element
%     elemOri     single array of at least numElements: orientation index
%     elemScale   single array of at least numElements: scale index
%     numOrient   number of orientations (single, then truncated), at least 1
%
%   Results (new single numElements x 1 arrays)
%     warpedRow    rows, whole numbers (rounded half upward)
%     warpedCol    columns, whole numbers
%     warpedOri    orientations, in [0, numOrient)
%     warpedScale  scales
%
%   Changed in place: nothing.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_ShapeWarp:class     an element array is not single:
%                               "warning !! single precision required."
%     vx:vx_ShapeWarp:argument  an argument is missing
%     vx:vx_ShapeWarp:size      elemCol, elemOri or elemScale has fewer
%                               elements than elemRow
%     vx:vx_ShapeWarp:range     numOrient below 1, or an orientation that
%                               wrapping cannot bring into [0, numOrient)
%     vx:vx_ShapeWarp:memory    the call would hold more than VX_MAX_BYTES bytes
%                               (default: 80% of the memory the process may
%                               have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     % a quarter turn of a two-element template with 16 orientations
%     [r, c, o, s] = vx_ShapeWarp(0, 1, 1, 8, single([0 1]), single([1 0]), ...
%                                 single([0 12]), single([0 0]), 16);
%
%   See also vx_MatchScore, vx_BestMatch, Contents.

%!test
%! [r, c, o, s] = vx_ShapeWarp(2, 1, 1, 8, single([0 1]), single([1 0]), ...
%!                             single([0 12]), single([0 0]), 16);
%! assert([r c o s], single([-2 0 8 2; 0 2 4 2]));
