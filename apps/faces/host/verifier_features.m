function features = verifier_features(patch, record, frame, bank, p)
% VERIFIER_FEATURES  What the verification stage weighs in a frame-sized grey patch.
%
%   features = verifier_features(patch, record, frame, bank, p)
%
% patch is the training frame's grey patch of a detection (cut through its
% copy's stretch and turn, so upright and of the frame's size) or a
% training image. Its MAX1 maps are made as for learning (response_maps,
% pool_maps with the template's settings p); features is a row of doubles:
%   - the MAX1 value under each of the template's elements (record) with
%     its anchor on the frame's anchor cell, -10 for an element outside the
%     maps (so that lambda times it less logZ is vx_MatchScore's penalty);
%   - then, for each block of 5 x 5 MAX1 cells (blocks down the columns,
%     column after column) and each pair of neighbouring orientations (1-2,
%     3-4, ..., fastest), the mean of the pair's MAX1 values over the block:
%     where a face has strokes, and where it has none.
% Sums run in a fixed order (cumsum: orientation, then column, then row) so
% that both roads get the same bits.

  if mod(p.numOrient, 2) ~= 0
    error('verifier_features: the template has %d orientations, not an even number', p.numOrient);
  end
  sum1 = response_maps({double(patch)}, bank, p);
  max1 = pool_maps(sum1, p.numOrient, p.alongSpan, p.oriSpan, p.subsample);
  [height, width] = size(max1{1});
  n = numel(record.selectedRow);
  values = zeros(1, n);
  for j = 1:n
    r = fix(single(frame.anchorRow - 1) + record.selectedRow(j));
    c = fix(single(frame.anchorCol - 1) + record.selectedCol(j));
    if r < 0 || r >= height || c < 0 || c >= width
      values(j) = -10;
    else
      values(j) = double(max1{record.selectedOri(j) + 1}(r + 1, c + 1));
    end
  end
  numPairs = p.numOrient / 2;
  blockRows = floor(height / 5);
  blockCols = floor(width / 5);
  % Each block's 50 values of a pair as one column, in the order above, and
  % every column summed by one cumsum down it (one block at a time, the
  % loops took 3-4 ms of a 25 x 25 patch).
  means = zeros(numPairs, blockRows * blockCols);
  inBlocks = @(m) reshape(permute(reshape(double(m(1:5 * blockRows, 1:5 * blockCols)), ...
                                          5, blockRows, 5, blockCols), [1 3 2 4]), 25, []);
  for g = 1:numPairs
    total = cumsum([inBlocks(max1{2 * g - 1}); inBlocks(max1{2 * g})], 1);
    means(g, :) = total(end, :) / 50;
  end
  features = [values, reshape(means, 1, [])];
end
