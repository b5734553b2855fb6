function sum1 = sum1_maps(img, bank)
% SUM1_MAPS  SUM1 maps of one grey image: local energy of each orientation.
%
%   sum1 = sum1_maps(img, bank)
%
% Returns a bank.numOrient x 1 cell of single maps of the image's size; map
% o+1 is even^2 + odd^2 of orientation o (bank from oriented_filters). The
% image is extended by repeating its edge pixels before filtering, so that
% the frame of the image does not respond as an edge.

  h = bank.halfWidth;
  [height, width] = size(img);
  rows = min(max((1 - h):(height + h), 1), height);
  cols = min(max((1 - h):(width + h), 1), width);
  padded = double(img(rows, cols));
  sum1 = cell(bank.numOrient, 1);
  for o = 1:bank.numOrient
    even = conv2(padded, bank.even{o}, 'valid');
    odd = conv2(padded, bank.odd{o}, 'valid');
    sum1{o} = single(even .^ 2 + odd .^ 2);
  end
end
