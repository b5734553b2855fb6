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
% The extended images are stacked one above the other and each filter runs
% once over the stack: a pixel of the result reads only its own image's
% extended pixels, and conv2 sums every pixel the same way wherever it lies,
% so each image gets the bits it would get on its own, with two
% convolutions per orientation however many images there are.

  if ~iscell(img)
    img = {img};
  end
  h = bank.halfWidth;
  n = numel(img);
  [height, width] = size(img{1});
  rows = min(max((1 - h):(height + h), 1), height);
  cols = min(max((1 - h):(width + h), 1), width);
  step = height + 2 * h;
  padded = zeros(n * step, width + 2 * h);
  for i = 1:n
    padded((i - 1) * step + (1:step), :) = double(img{i}(rows, cols));
  end
  % Row r of image i in the 'valid' result of the stack.
  own = (0:n - 1) * step + (1:height)';
  sum1 = cell(bank.numOrient, n);
  for o = 1:bank.numOrient
    even = conv2(padded, bank.even{o}, 'valid');
    odd = conv2(padded, bank.odd{o}, 'valid');
    energy = single(even .^ 2 + odd .^ 2);
    for i = 1:n
      sum1{o, i} = energy(own(:, i), :);
    end
  end
end
