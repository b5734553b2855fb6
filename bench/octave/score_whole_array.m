function sum2 = score_whole_array(numOrient, max1, templates, subsample, elementOffset)
% SCORE_WHOLE_ARRAY  The scoring of vx_MatchScore (default edition, no
% guard) written as whole-array Octave code, one pass over the anchors per
% element: the host-side yardstick of the module's speed.
  [height, width] = size(max1{1});
  anchorRows = single((0:floor(height / subsample) - 1)' * subsample);
  anchorCols = single((0:floor(width / subsample) - 1) * subsample);
  sum2 = cell(numel(templates), 1);
  for t = 1:numel(templates)
    e = templates{t};
    s = zeros(numel(anchorRows), numel(anchorCols), 'single');
    for n = 1:numel(e.selectedRow)
      map = max1{fix(e.selectedOri(n)) + fix(e.selectedScale(n)) * numOrient + 1};
      rowPos = anchorRows + e.selectedRow(n);
      colPos = anchorCols + e.selectedCol(n);
      inRows = rowPos > -1 & rowPos < height;
      inCols = colPos > -1 & colPos < width;
      values = zeros(size(s), 'single');
      values(inRows, inCols) = map(fix(rowPos(inRows)) + 1, fix(colPos(inCols)) + 1);
      lambda = e.selectedLambda(n);
      logZ = e.selectedLogZ(n);
      inside = inRows & inCols;
      term = (values * lambda - logZ) - elementOffset;
      s(inside) = term(inside) + s(inside);
      s(~inside) = s(~inside) - (lambda * 10 + logZ);
    end
    sum2{t} = s;
  end
end
