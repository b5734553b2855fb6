function picture = draw_box(picture, box, colour, thickness)
% DRAW_BOX  A rectangle just inside a box [top bottom left right] of a colour picture.
%
%   picture = draw_box(picture, box, colour)
%   picture = draw_box(picture, box, colour, thickness)
%
% The box is in coordinates where pixel k covers [k - 1, k]; the lines are
% thickness pixels wide (default 3). Parts outside the picture are skipped.
% All four sides, every line of their thickness, are painted in one go.

  if nargin < 4
    thickness = 3;
  end
  top = round(box(1)) + 1;
  bottom = round(box(2));
  left = round(box(3)) + 1;
  right = round(box(4));
  d = 0:thickness - 1;
  down = (top:bottom)';
  across = (left:right)';
  % Columns left + d and right - d over rows top..bottom; rows top + d and
  % bottom - d over columns left..right.
  sideCols = [left + d, right - d];
  sideRows = [top + d, bottom - d];
  rows = [repmat(down, numel(sideCols), 1); kron(sideRows(:), ones(numel(across), 1))];
  cols = [kron(sideCols(:), ones(numel(down), 1)); repmat(across, numel(sideRows), 1)];
  picture = paint_pixels(picture, rows, cols, colour);
end
