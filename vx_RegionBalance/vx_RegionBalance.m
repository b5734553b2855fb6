% VX_REGIONBALANCE  Local normalisation: divides response maps by their local mean, in place.
%
%   vx_RegionBalance(mapHeight, mapWidth, numMaps, margin, halfRows, halfCols, maps, floorRatio)
%
%   Every interior element of the maps is divided by the mean over a
%   (2*halfRows+1) x (2*halfCols+1) window, summed over all maps; the divisor
%   never falls below floorRatio times the largest local mean.
%
%   Arguments
%     mapHeight   rows of every map (rounded: floor(x + 0.5)), at least 0
%     mapWidth    columns of every map (rounded), at least 0
%     numMaps     number of maps (rounded), at least 1
%     margin      band along every edge that no window covers (rounded),
%                 at least 0
%     halfRows    half-height of the averaging window (rounded), at least 0
%     halfCols    half-width of the averaging window (rounded), at least 0
%     maps        cell array; cells 1 to numMaps each a single array of at
%                 least mapHeight*mapWidth elements, read as mapHeight x
%                 mapWidth in column order
%     floorRatio  lower bound of the divisor relative to the largest local
%                 mean (double, not rounded)
%
%   Results: none.
%
%   Changed in place: the first mapHeight*mapWidth elements of the arrays in
%   cells 1 to numMaps of maps, where their data lies, so every variable that
%   shares that data sees the change. A cell that repeats another cell's data
%   is divided once more. Later cells are neither read nor changed. Octave
%   hands a module a copy of some special arrays (for example the diagonal
%   matrix of eye or a range such as 1:4); writes into such a copy are not
%   seen by the caller, so pass full single arrays. Complex and sparse
%   arrays, which Octave also converts, are refused.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2 keeps the loops to the SSE2 baseline.
%   The results are the same bits whatever either holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_RegionBalance:class     a map is not single:
%                                   "warning !! single precision required."
%     vx:vx_RegionBalance:argument  an argument is missing or maps is not a cell array
%     vx:vx_RegionBalance:size      fewer than numMaps cells, or a map with
%                                   fewer than mapHeight*mapWidth elements
%     vx:vx_RegionBalance:range     a size or count out of the ranges above
%     vx:vx_RegionBalance:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_RegionBalance:memory    the call would hold more than VX_MAX_BYTES bytes
%                                   (default: 80% of the memory the process may
%                                   have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     maps = {single(rand(16)), single(rand(16))};
%     vx_RegionBalance(16, 16, 2, 2, 3, 3, maps, 0.01);   % maps now normalised
%
%   See also vx_ValueBins, vx_PeakPool, Contents.

%!test
%! maps = {single(ones(6)), single(2 * ones(6))};
%! vx_RegionBalance(6, 6, 2, 1, 1, 1, maps, 0.01);
%! ## Both maps share one divisor, the local mean 1.5 over both; the edges
%! ## take the divisor of the nearest interior element.
%! assert(maps{1}, single(ones(6) / 1.5), eps('single'));
%! assert(maps{2}, 2 * maps{1});

%!error <single precision required> vx_RegionBalance(4, 4, 1, 1, 0, 0, {ones(4)}, 0.5)
