function picture = draw_box(picture, box, colour, thickness)
% DRAW_BOX  A rectangle just inside a box [top bottom left right] of a colour picture.
%
%   picture = draw_box(picture, box, colour)
%   picture = draw_box(picture, box, colour, thickness)
%
% The box is in coordinates where pixel k covers [k - 1, k]; the lines are
% thickness pixels wide (default 3). Parts outside the picture are skipped.

  if nargin < 4
    thickness = 3;
  end
  top = round(box(1)) + 1;
  bottom = round(box(2));
  left = round(box(3)) + 1;
  right = round(box(4));
  for d = 0:thickness - 1
    picture = paint_pixels(picture, (top:bottom)', repmat(left + d, bottom - top + 1, 1), colour);
    picture = paint_pixels(picture, (top:bottom)', repmat(right - d, bottom - top + 1, 1), colour);
    picture = paint_pixels(picture, repmat(top + d, right - left + 1, 1), (left:right)', colour);
    picture = paint_pixels(picture, repmat(bottom - d, right - left + 1, 1), (left:right)', colour);
  end
end
