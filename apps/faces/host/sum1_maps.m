function sum1 = sum1_maps(img, bank)
% SUM1_MAPS  SUM1 maps of grey images: local energy of each orientation.
%
%   sum1 = sum1_maps(img, bank)
%   sum1 = sum1_maps(images, bank)
%
% Returns a bank.numOrient x 1 cell of single maps of the image's size; map
% o+1 is even^2 + odd^2 of orientation o (bank from oriented_filters). The
% image is extended by repeating its edge pixels before filtering, so that
% the frame of the image does not respond as an edge. For a cell of images
% of one size, column i holds image i's maps (numOrient x n).
%
% vx_EnergyMaps does the filtering, with threads, in conv2's order of
% operations: the maps are the bits of conv2 on the extended image.

  if ~iscell(img)
    img = {img};
  end
  images = cellfun(@double, img, 'UniformOutput', false);
  sum1 = vx_EnergyMaps(images, bank.even, bank.odd);
end
