function picture = picture_legend(picture, items, scale)
% PICTURE_LEGEND  A white strip under a colour picture: for each row of items
% ({colour, label}), a swatch of its colour and its label (text_pixels).
%
%   picture = picture_legend(picture, items)
%   picture = picture_legend(picture, items, scale)
%
% scale (default 2) is the font's pixels per cell; what does not fit in the
% picture's width is cut off.
  if nargin < 3
    scale = 2;
  end
  pad = 3 * scale;
  % Wide enough for every item; cut to the picture's width at the end.
  needed = pad + sum(cellfun(@(label) 15 * scale + size(text_pixels(label, scale), 2), items(:, 2)));
  strip = ones(7 * scale + 2 * pad, max(size(picture, 2), needed), 3);
  col = pad;
  for i = 1:size(items, 1)
    swatch = 7 * scale;
    for c = 1:3
      strip(pad + (1:swatch), col + (1:swatch), c) = items{i, 1}(c);
    end
    col = col + swatch + 2 * scale;
    ink = text_pixels(items{i, 2}, scale);
    region = strip(pad + (1:size(ink, 1)), col + (1:size(ink, 2)), :);
    region(repmat(ink, [1 1 3])) = 0;
    strip(pad + (1:size(ink, 1)), col + (1:size(ink, 2)), :) = region;
    col = col + size(ink, 2) + 6 * scale;
  end
  picture = [picture; strip(:, 1:size(picture, 2), :)];
end
