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
% vx_BlurResize does the work, with threads, blurring only the pixels the
% interpolation reads. An image of one row or column is interpolated by
% interp2 after a whole-image blur.

  img = double(img);
  [height, width] = size(img);
  if height >= 2 && width >= 2
    out = vx_BlurResize(img, factor);
    return;
  end
  r = min(max(((1:round(factor * height))' - 0.5) / factor + 0.5, 1), height);
  c = min(max(((1:round(factor * width)) - 0.5) / factor + 0.5, 1), width);
  if factor < 1
    sigma = (1 / factor - 1) / 2;
    reach = ceil(3 * sigma);
    g = exp(-(-reach:reach) .^ 2 / (2 * sigma ^ 2));
    g = g / sum(g);
    padRows = min(max((1 - reach):(height + reach), 1), height);
    padCols = min(max((1 - reach):(width + reach), 1), width);
    img = conv2(g, g, img(padRows, padCols), 'valid');
  end
  out = interp2(img, c, r, 'linear');
end
