function maps = symbol_maps(numOrient, halfSize)
% SYMBOL_MAPS  The drawn shape of an element: a bar of each orientation.
%
%   maps = symbol_maps(numOrient, halfSize)
%
% Returns a numOrient x 1 cell of single (2*halfSize + 1) square maps; map
% o+1 is a bar through the centre along (row, col) = (cos t, sin t),
% t = o*pi/numOrient, the direction of orientation o's stroke, fading
% linearly to 0 at one pixel across it.

  [col, row] = meshgrid(-halfSize:halfSize, -halfSize:halfSize);
  maps = cell(numOrient, 1);
  for o = 0:numOrient - 1
    t = o * pi / numOrient;
    across = abs(-row * sin(t) + col * cos(t));
    maps{o + 1} = single(max(0, 1 - across));
  end
end
