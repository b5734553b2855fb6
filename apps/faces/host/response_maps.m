function [sum1, histogram] = response_maps(images, bank, p)
% RESPONSE_MAPS  Normalised and saturated SUM1 maps of a set of grey images.
%
%   [sum1, histogram] = response_maps(images, bank, p)
%
% images is a cell of grey images of one size. Returns a numOrient x n cell
% of single maps (column i for image i, orientation fastest) and the density
% of their saturated interior values in p.numBins bins of p.binWidth.
%
% Each image's SUM1 maps (sum1_maps) are divided by their local mean over
% all orientations and a (2*p.normHalf + 1) square window, never by less
% than p.floorRatio times the image's largest local mean (vx_RegionBalance,
% in place, one image at a time since the mean belongs to one image); then
% every map is saturated to p.saturation*tanh(r/p.saturation) and counted
% into the histogram, leaving out a frame of p.margin pixels
% (vx_ValueBins, in place, all images in one call). Called for sum1 alone
% (detect_faces), the maps are only saturated: vx_ValueBins gets a frame
% that leaves no interior to count, so the histogram's work is skipped.

  n = numel(images);
  sum1 = sum1_maps(images, bank);
  [height, width] = size(sum1{1});
  for i = 1:n
    maps = sum1(:, i);
    vx_RegionBalance(height, width, bank.numOrient, p.margin, p.normHalf, p.normHalf, ...
                     maps, p.floorRatio);
    sum1(:, i) = maps;
  end
  if nargout < 2
    % A frame as wide as the maps leaves nothing inside it; the one bin,
    % divided by the zero values counted, is not looked at.
    vx_ValueBins(bank.numOrient, n, sum1, max(height, width), height, width, p.binWidth, 1, ...
                 zeros(1, 1, 'single'), p.saturation);
    return;
  end
  histogram = zeros(p.numBins, 1, 'single');
  vx_ValueBins(bank.numOrient, n, sum1, p.margin, height, width, p.binWidth, p.numBins, ...
               histogram, p.saturation);
end
