function [max1, trace, shiftRow, shiftCol, shiftOri] = pool_maps(sum1, numOrient, alongSpan, oriSpan, subsample)
% POOL_MAPS  MAX1 maps from vx_PeakPool, centred as vx_JointOutline centres them.
%
%   [max1, trace, shiftRow, shiftCol, shiftOri] = ...
%       pool_maps(sum1, numOrient, alongSpan, oriSpan, subsample)
%
% sum1 is a numOrient x n cell of single maps, all of one size: column i
% holds the SUM1 maps of image i, orientation o in row o+1 (orientation
% fastest, as vx_PeakPool takes them; each image is pooled as one 'scale').
% max1 and trace come back in the same numOrient x n shape; shiftRow,
% shiftCol and shiftOri are numOrient x 1 cells, the shift table of each
% orientation.
%
% The two modules place the MAX1 grid differently. vx_PeakPool centres MAX1
% position i (0-based) on SUM1 pixel i*subsample counted from 0;
% vx_JointOutline centres MAX1 cell r (1-based) on SUM1 pixel r*subsample
% counted from 1, which is pixel r*subsample - 1 counted from 0. With
% i = r - 1 the two differ by subsample - 1 pixels, so the maps handed to
% vx_PeakPool here start subsample - 1 rows and columns later, and are
% padded with zeros at the far end to keep their size (and so the number of
% MAX1 cells, floor(size / subsample), that vx_JointOutline expects). Then
% MAX1 cell r, c (1-based) with shift k came from SUM1 pixel
% (r*subsample + shiftRow(k), c*subsample + shiftCol(k)), 1-based, of
% orientation shiftOri(k), as vx_JointOutline reads it. For subsample 1
% nothing moves.
%
% vx_JointOutline wants each image's maps image-fastest (cell i + n*o, 0-based),
% which is the transpose of these cells: pass max1.' and trace.' to it.
% vx_MatchScore takes one image's maps orientation-fastest: max1(:, i).

  skip = subsample - 1;
  shifted = sum1;
  if skip > 0
    for m = 1:numel(sum1)
      [height, width] = size(sum1{m});
      moved = NaN(height, width, 'single');
      moved(1:height - skip, 1:width - skip) = sum1{m}(1 + skip:height, 1 + skip:width);
      shifted{m} = moved;
    end
  end
  n = size(sum1, 2);
  if nargout < 2
    % The MAX1 maps alone: handing back the trace maps and the shift tables
    % cost vx_PeakPool four times its pooling.
    max1 = reshape(vx_PeakPool(numOrient, shifted(:)', alongSpan, oriSpan, subsample), numOrient, n);
    return;
  end
  [max1, trace, shiftRow, shiftCol, shiftOri] = vx_PeakPool(numOrient, shifted(:)', alongSpan, oriSpan, subsample);
  max1 = reshape(max1, numOrient, n);
  trace = reshape(trace, numOrient, n);
  shiftRow = shiftRow(1:numOrient);
  shiftCol = shiftCol(1:numOrient);
  shiftOri = shiftOri(1:numOrient);
end
