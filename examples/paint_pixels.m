function picture = paint_pixels(picture, rows, cols, colour)
% PAINT_PIXELS  Pixels (rows(i), cols(i)), 1-based, of a colour picture in a colour.
%
% Pixels outside the picture are skipped. The three channels are written
% through one index into the whole array, so the picture is copied at most
% once per call.

  [height, width, ignored] = size(picture);
  inside = rows >= 1 & rows <= height & cols >= 1 & cols <= width;
  index = rows(inside) + (cols(inside) - 1) * height;
  index = index(:);
  plane = height * width;
  picture([index; index + plane; index + 2 * plane]) = ...
      [repmat(colour(1), numel(index), 1); repmat(colour(2), numel(index), 1); ...
       repmat(colour(3), numel(index), 1)];
end
