function bank = oriented_filters(numOrient, halfWidth, wavelength, sigma)
% ORIENTED_FILTERS  Even and odd Gabor filters at numOrient orientations.
%
%   bank = oriented_filters(numOrient, halfWidth, wavelength, sigma)
%
% Orientation o (0-based) has the angle t = o*pi/numOrient and runs along
% (row, col) = (cos t, sin t): orientation 0 is a vertical stroke and
% numOrient/2 a horizontal one. This is the direction along which
% vx_PeakPool shifts an orientation's responses. Each filter is
% (2*halfWidth + 1) square, with a Gaussian envelope of width sigma and the
% given wavelength across the stroke; the even filter has zero mean, and both
% have unit energy, so a flat patch gives no response.
%
% bank.even{o+1}, bank.odd{o+1} are the filters; bank.numOrient and
% bank.halfWidth are kept for the functions that use the bank.

  [col, row] = meshgrid(-halfWidth:halfWidth, -halfWidth:halfWidth);
  envelope = exp(-(row .^ 2 + col .^ 2) / (2 * sigma ^ 2));
  bank.numOrient = numOrient;
  bank.halfWidth = halfWidth;
  bank.even = cell(numOrient, 1);
  bank.odd = cell(numOrient, 1);
  for o = 0:numOrient - 1
    t = o * pi / numOrient;
    across = -row * sin(t) + col * cos(t);
    even = envelope .* cos(2 * pi * across / wavelength);
    even = even - mean(even(:)) * envelope / mean(envelope(:));
    odd = envelope .* sin(2 * pi * across / wavelength);
    bank.even{o + 1} = even / norm(even(:));
    bank.odd{o + 1} = odd / norm(odd(:));
  end
end
