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

  img = double(img);
  if factor < 1
    sigma = (1 / factor - 1) / 2;
    reach = ceil(3 * sigma);
    g = exp(-(-reach:reach) .^ 2 / (2 * sigma ^ 2));
    g = g / sum(g);
    [height, width] = size(img);
    rows = min(max((1 - reach):(height + reach), 1), height);
    cols = min(max((1 - reach):(width + reach), 1), width);
    img = conv2(g, g, img(rows, cols), 'valid');
  end
  [height, width] = size(img);
  newHeight = round(factor * height);
  newWidth = round(factor * width);
  r = min(max(((1:newHeight) - 0.5) / factor + 0.5, 1), height);
  c = min(max(((1:newWidth) - 0.5) / factor + 0.5, 1), width);
  [C, R] = meshgrid(c, r);
  out = interp2(img, C, R, 'linear');
end
