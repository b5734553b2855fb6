function mask = text_pixels(text, scale)
% TEXT_PIXELS  Capital letters, digits and spaces as a pixel mask, for the
% labels of the pictures (written without a display, so with no plotting).
%
%   mask = text_pixels(text, scale)
%
% Each character is a 5 x 7 cell of a small fixed font, enlarged to
% scale x scale pixels per cell, with one cell of space between characters:
% mask is 7*scale rows by (6*numel(text) - 1)*scale columns, true on ink.
% Characters other than A to Z, 0 to 9, '.' and '-' print as spaces.
  font = [14 17 17 31 17 17 17; 30 17 17 30 17 17 30; 14 17 16 16 16 17 14;
          30 17 17 17 17 17 30; 31 16 16 30 16 16 31; 31 16 16 30 16 16 16;
          14 17 16 23 17 17 15; 17 17 17 31 17 17 17; 14 4 4 4 4 4 14;
          7 2 2 2 2 18 12; 17 18 20 24 20 18 17; 16 16 16 16 16 16 31;
          17 27 21 21 17 17 17; 17 17 25 21 19 17 17; 14 17 17 17 17 17 14;
          30 17 17 30 16 16 16; 14 17 17 17 21 18 13; 30 17 17 30 20 18 17;
          15 16 16 14 1 1 30; 31 4 4 4 4 4 4; 17 17 17 17 17 17 14;
          17 17 17 17 17 10 4; 17 17 17 21 21 21 10; 17 17 10 4 10 17 17;
          17 17 10 4 4 4 4; 31 1 2 4 8 16 31;
          % 0 to 9, then '.' and '-'
          14 17 19 21 25 17 14; 4 12 4 4 4 4 14; 14 17 1 2 4 8 31;
          31 2 4 2 1 17 14; 2 6 10 18 31 2 2; 31 16 30 1 1 17 14;
          6 8 16 30 17 17 14; 31 1 2 4 8 8 8; 14 17 17 14 17 17 14;
          14 17 17 15 1 2 12; 0 0 0 0 0 12 12; 0 0 0 31 0 0 0];
  glyphs = ['A':'Z', '0':'9', '.-'];
  cells = false(7, 6 * numel(text));
  for k = 1:numel(text)
    glyph = find(glyphs == upper(text(k)), 1);
    if ~isempty(glyph)
      % Bit 5 is the leftmost column of the glyph.
      cells(:, 6 * (k - 1) + (1:5)) = bitand(font(glyph, :)' * ones(1, 5), ones(7, 1) * [16 8 4 2 1]) > 0;
    end
  end
  cells = cells(:, 1:end - 1);
  mask = cells(ceil((1:7 * scale) / scale), ceil((1:size(cells, 2) * scale) / scale));
end
