function picture = paint_pixels(picture, rows, cols, colour)
% PAINT_PIXELS  Pixels (rows(i), cols(i)), 1-based, of a colour picture in a colour.
%
%   picture = paint_pixels(picture, rows, cols, colour)
%
% colour is one [r g b] for every pixel, or one row per pixel; a pixel named
% more than once takes its last colour, as if they were painted one by one.
% Pixels outside the picture are skipped. The three channels are written
% through one index into the whole array, so the picture is copied at most
% once per call.

  [height, width, ignored] = size(picture);
  rows = rows(:);
  cols = cols(:);
  inside = rows >= 1 & rows <= height & cols >= 1 & cols <= width;
  index = rows(inside) + (cols(inside) - 1) * height;
  if size(colour, 1) == 1
    colour = repmat(colour(:)', numel(index), 1);
  else
    colour = colour(inside, :);
    [index, last] = unique(index, 'last');
    colour = colour(last, :);
  end
  plane = height * width;
  picture([index; index + plane; index + 2 * plane]) = colour(:);
end
