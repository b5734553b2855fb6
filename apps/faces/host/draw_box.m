function picture = draw_box(picture, box, colour, thickness)
% DRAW_BOX  A rectangle just inside a box [top bottom left right] of a colour picture.
%
%   picture = draw_box(picture, box, colour)
%   picture = draw_box(picture, box, colour, thickness)
%
% The box is in coordinates where pixel k covers [k - 1, k]; the lines are
% thickness pixels wide (default 3). Parts outside the picture are skipped.
% All four sides, every line of their thickness, are painted in one go
% (box_pixels).

  if nargin < 4
    thickness = 3;
  end
  [rows, cols] = box_pixels(box, thickness);
  picture = paint_pixels(picture, rows, cols, colour);
end
