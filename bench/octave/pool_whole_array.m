function [max1, trace] = pool_whole_array(sum1, numOrient, shiftRow, shiftCol, shiftOri, subsample)
% POOL_WHOLE_ARRAY  The pooling of vx_PeakPool written as whole-array Octave
% code, one pass over the grid per shift: the host-side yardstick of the
% module's speed. Takes the shift tables vx_PeakPool returns.
  [height, width] = size(sum1{1});
  rows = (0:floor(height / subsample) - 1)' * subsample;
  cols = (0:floor(width / subsample) - 1) * subsample;
  numMaps = floor(numel(sum1) / numOrient) * numOrient;
  max1 = cell(1, numMaps);
  trace = cell(1, numMaps);
  for m = 1:numMaps
    scaleStart = floor((m - 1) / numOrient) * numOrient;
    best = -1e10 * ones(numel(rows), numel(cols), 'single');
    index = zeros(numel(rows), numel(cols), 'int32');
    for k = 1:numel(shiftRow{m})
      r = rows + double(shiftRow{m}(k));
      q = cols + double(shiftCol{m}(k));
      inRows = r >= 0 & r < height;
      inCols = q >= 0 & q < width;
      values = -Inf(numel(rows), numel(cols), 'single');
      values(inRows, inCols) = sum1{scaleStart + double(shiftOri{m}(k)) + 1}(r(inRows) + 1, q(inCols) + 1);
      better = values > best;
      best(better) = values(better);
      index(better) = k - 1;
    end
    max1{m} = best;
    trace{m} = index;
  end
end
