function out = resize_image(img, factor)
% RESIZE_IMAGE  A grey image resized by a factor, smoothed first when shrunk.
%
%   out = resize_image(img, factor)
%
% The result has round(factor * size) pixels each way. Pixel j of the
% result (1-based) takes the value at (j - 0.5)/factor + 0.5 of the input,
% by linear interpolation, so that in coordinates where pixel k covers
% [k - 1, k] a point u of the input lies at u*factor in the result. When
% shrinking, the input is first blurred with a Gaussian of width
% (1/factor - 1)/2 pixels, so that detail finer than the new pixels does not
% alias.
%
% The interpolation is interp2's 'linear' rule, a + b*x + c*y + d*x*y on
% the cell around each point, written out here so that only the pixels the
% result reads are blurred: a small factor reads two rows of every 1/factor
% and two columns of every 1/factor.

  img = double(img);
  [height, width] = size(img);
  newHeight = round(factor * height);
  newWidth = round(factor * width);
  r = min(max(((1:newHeight)' - 0.5) / factor + 0.5, 1), height);
  c = min(max(((1:newWidth) - 0.5) / factor + 0.5, 1), width);
  if height < 2 || width < 2
    out = interp2(blurred_pixels(img, factor, 1:height, 1:width), c, r, 'linear');
    return;
  end
  % The cell of each point: its top-left pixel and the offsets within it.
  top = min(floor(r), height - 1);
  left = min(floor(c), width - 1);
  y = r - top;
  x = c - left;
  [rows, ignored, atRow] = unique([top; top + 1]);
  [cols, ignored, atCol] = unique([left, left + 1]);
  z = blurred_pixels(img, factor, rows, cols);
  upper = atRow(1:newHeight);
  lower = atRow(newHeight + 1:end);
  here = atCol(1:newWidth);
  right = atCol(newWidth + 1:end);
  a = z(upper, here);
  b = z(upper, right) - a;
  c = z(lower, here) - a;
  d = z(lower, right) - a - b - c;
  out = a + b .* x + c .* y + d .* x .* y;
end

function z = blurred_pixels(img, factor, rows, cols)
% Pixels (rows, cols) of the image, blurred when factor < 1 by the Gaussian
% with edge pixels repeated: conv2(g, g, padded, 'valid') at those pixels.
% When they are few (a small factor, whose kernel is wide), each is summed
% on its own in conv2's order: kernel column outer, kernel row inner, each
% term g(k1)*g(k2) times the pixel, added one after the other from zero. The
% whole-image convolution sums every pixel the same way, so both give the
% same bits; the pixel-by-pixel sums cost a few of the whole image's.
  if factor >= 1
    z = img(rows, cols);
    return;
  end
  sigma = (1 / factor - 1) / 2;
  reach = ceil(3 * sigma);
  g = exp(-(-reach:reach) .^ 2 / (2 * sigma ^ 2));
  g = g / sum(g);
  [height, width] = size(img);
  if 16 * numel(rows) * numel(cols) > height * width
    padRows = min(max((1 - reach):(height + reach), 1), height);
    padCols = min(max((1 - reach):(width + reach), 1), width);
    z = conv2(g, g, img(padRows, padCols), 'valid');
    z = z(rows, cols);
    return;
  end
  n = 2 * reach + 1;
  taps = min(max(rows(:) + reach + 1 - (1:n), 1), height);   % input row of each kernel row
  z = zeros(numel(rows), numel(cols));
  for k2 = 1:n
    strip = img(:, min(max(cols(:)' + reach + 1 - k2, 1), width));
    for k1 = 1:n
      z = z + (g(k1) * g(k2)) * strip(taps(:, k1), :);
    end
  end
end
