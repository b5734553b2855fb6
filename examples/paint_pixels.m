function picture = paint_pixels(picture, rows, cols, colour)
% PAINT_PIXELS  Pixels (rows(i), cols(i)), 1-based, of a colour picture in a colour.
%
% Pixels outside the picture are skipped.

  [height, width, ignored] = size(picture);
  inside = rows >= 1 & rows <= height & cols >= 1 & cols <= width;
  index = rows(inside) + (cols(inside) - 1) * height;
  for c = 1:3
    channel = picture(:, :, c);
    channel(index) = colour(c);
    picture(:, :, c) = channel;
  end
end
