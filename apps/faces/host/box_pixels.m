function [rows, cols] = box_pixels(box, thickness)
% BOX_PIXELS  The pixels (1-based rows and columns) of a rectangle just inside a box.
%
%   [rows, cols] = box_pixels(box, thickness)
%
% box is [top bottom left right] in coordinates where pixel k covers
% [k - 1, k]; the lines are thickness pixels wide: columns left + d and
% right - d over rows top..bottom, and rows top + d and bottom - d over
% columns left..right, for d = 0 .. thickness - 1. Pixels may lie outside
% any picture, and some come twice (the corners).

  top = round(box(1)) + 1;
  bottom = round(box(2));
  left = round(box(3)) + 1;
  right = round(box(4));
  d = 0:thickness - 1;
  down = (top:bottom)';
  across = (left:right)';
  sideCols = [left + d, right - d];
  sideRows = [top + d, bottom - d];
  rows = [repmat(down, numel(sideCols), 1); kron(sideRows(:), ones(numel(across), 1))];
  cols = [kron(sideCols(:), ones(numel(down), 1)); repmat(across, numel(sideRows), 1)];
end
