% VX_VALUEBINS  Saturates response maps in place and adds their interiors to a histogram.
%
%   vx_ValueBins(cellRows, cellCols, maps, border, mapHeight, mapWidth, ...
%                binWidth, numBins, histogram, saturation)
%
%   Every element r of the maps becomes S*tanh(r/S) with S = saturation; then
%   the saturated interior values are counted into numBins bins of width
%   binWidth and the histogram becomes a density.
%
%   Arguments
%     cellRows    the maps are the first cellRows*cellCols cells of maps
%                 (rounded: floor(x + 0.5)), at least 0
%     cellCols    (rounded), at least 0
%     maps        cell array; each of those cells a single array of at least
%                 mapHeight*mapWidth elements, read as mapHeight x mapWidth
%     border      frame left out of the histogram (rounded), at least 0:
%                 rows border .. mapHeight-border-2 (0-based) are counted,
%                 likewise columns
%     mapHeight   rows of every map (rounded), at least 0
%     mapWidth    columns of every map (rounded), at least 0
%     binWidth    width of one bin (single)
%     numBins     number of bins (rounded), at least 1
%     histogram   single array of at least numBins elements
%     saturation  level S of the saturating curve (single)
%
%   Results: none.
%
%   Changed in place, where the data lies (every variable sharing it sees
%   the change): every element of the named maps (saturated), and the first
%   numBins elements of histogram (counts added to what they hold, then all
%   bins divided by (values counted) * binWidth). Values at or above the
%   last bin, and NaN, go to the last bin; negative values to the first. A
%   cell that repeats another cell's data is saturated and counted once more.
%   Octave hands a module a copy of some special arrays (for example the
%   diagonal matrix of eye or a range such as 1:4); writes into such a copy
%   are not seen by the caller, so pass full single arrays. Complex and
%   sparse arrays, which Octave also converts, are refused, and so is a
%   histogram that shares its data with one of the maps.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone). The results are the same bits whatever it holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_ValueBins:class     a map or the histogram is not single
%     vx:vx_ValueBins:argument  an argument is missing or maps is not a cell array
%     vx:vx_ValueBins:size      too few cells, a map with too few elements, or
%                               a histogram with fewer than numBins elements
%     vx:vx_ValueBins:range     a size or count out of the ranges above
%     vx:vx_ValueBins:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_ValueBins:memory    the call would hold more than VX_MAX_BYTES bytes
%                               (default: 80% of the memory the process may
%                               have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example
%     maps = {single(randn(16)), single(randn(16))};
%     hist = zeros(1, 10, 'single');
%     vx_ValueBins(1, 2, maps, 1, 16, 16, 0.5, 10, hist, 6);   % maps and hist changed
%
%   See also vx_RegionBalance, vx_PeakPool, Contents.

%!test
%! maps = {single([1 2; 3 4])};
%! hist = zeros(1, 4, 'single');
%! vx_ValueBins(1, 1, maps, 0, 2, 2, 1, 4, hist, 1000);
%! ## Border 0 counts rows and columns 0 .. mapHeight-2, here the one value
%! ## 1000*tanh(1/1000), just below 1: bin 1 holds the whole density.
%! assert(hist, single([1 0 0 0]));
%! assert(maps{1}, single(1000 * tanh([1 2; 3 4] / 1000)));
