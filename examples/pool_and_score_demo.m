% POOL_AND_SCORE_DEMO  The detection road in miniature.
%
% A synthetic image holds the outline of a rectangle. Oriented filters give
% its SUM1 maps, vx_PeakPool pools them into MAX1 maps, and vx_MatchScore
% scores a template made of elements along the rectangle's four sides at
% every anchor. The best anchor is the rectangle's top-left corner.
%
% Run with the modules on the path, e.g. addpath build/octave/edition64.

numOrient = 8;
height = 64;
width = 64;

% The image: a 25 x 21 rectangle outline with its top-left corner at
% (row 20, column 20), 1-based, plus a little noise.
randn('state', 1);
img = zeros(height, width);
img(20:44, 20) = 1;
img(20:44, 40) = 1;
img(20, 20:40) = 1;
img(44, 20:40) = 1;
img = img + 0.05 * randn(height, width);

% SUM1 maps: local energy of an even/odd Gabor pair per orientation.
% Orientation o runs along (row, col) = (cos t, sin t) with t = o*pi/numOrient,
% so orientation 0 is a vertical stroke and numOrient/2 a horizontal one.
[col, row] = meshgrid(-3:3, -3:3);
sum1 = cell(numOrient, 1);
for o = 0:numOrient - 1
  t = o * pi / numOrient;
  across = -row * sin(t) + col * cos(t);
  envelope = exp(-(row .^ 2 + col .^ 2) / (2 * 1.5 ^ 2));
  even = envelope .* cos(2 * pi * across / 4);
  even = even - mean(even(:));
  odd = envelope .* sin(2 * pi * across / 4);
  sum1{o + 1} = single(conv2(img, even, 'same') .^ 2 + conv2(img, odd, 'same') .^ 2);
end

% MAX1 maps: the best response within 2 pixels along each orientation and
% one orientation step to either side.
max1 = vx_PeakPool(numOrient, sum1, 2, 1, 1);

% The template, as 0-based offsets from its anchor: vertical sides of
% orientation 0 and horizontal sides of orientation numOrient/2.
rows = [];
cols = [];
oris = [];
for r = 0:4:24
  rows = [rows; r; r];
  cols = [cols; 0; 20];
  oris = [oris; 0; 0];
end
for c = 4:4:16
  rows = [rows; 0; 24];
  cols = [cols; c; c];
  oris = [oris; numOrient / 2; numOrient / 2];
end
n = numel(rows);
template = struct('selectedRow', single(rows), 'selectedCol', single(cols), ...
                  'selectedOri', single(oris), 'selectedScale', single(zeros(n, 1)), ...
                  'selectedLambda', single(ones(n, 1)), 'selectedLogZ', single(zeros(n, 1)));

sum2 = vx_MatchScore(numOrient, max1, {template}, 1, 0);
[score, where] = max(sum2{1}(:));
[bestRow, bestCol] = ind2sub(size(sum2{1}), where);
fprintf('template of %d elements, best anchor (0-based row, col) = (%d, %d), score = %.2f\n', ...
        n, bestRow - 1, bestCol - 1, score);
fprintf('expected anchor (0-based) = (19, 19): %s\n', mat2str(bestRow - 1 == 19 && bestCol - 1 == 19));
