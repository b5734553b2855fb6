## Parts of the face demo's scripts that a wrong value would spoil silently:
## the array file reader, the MAX1 centring between pooling and learning,
## the tilted tables and the ROC area.

%!shared root
%! root = getenv('VX_SOURCE_ROOT');
%! addpath(fullfile(root, 'apps', 'faces', 'host'));

## read_npy: C order (last index fastest) and Fortran order, versions 1 and
## 2 of the header, element types; a file that is not one is refused.
%!function write_npy(name, version, descr, order, shape, bytes)
%!  header = sprintf('{''descr'': ''%s'', ''fortran_order'': %s, ''shape'': %s, }', descr, order, shape);
%!  lengthBytes = 2 + 2 * (version > 1);
%!  pad = 16 - mod(6 + 2 + lengthBytes + numel(header) + 1, 16);
%!  header = [header, repmat(' ', 1, mod(pad, 16)), char(10)];
%!  fid = fopen(name, 'w', 'ieee-le');
%!  fwrite(fid, [147 double('NUMPY') version 0], 'uint8');
%!  if version > 1
%!    fwrite(fid, numel(header), 'uint32');
%!  else
%!    fwrite(fid, numel(header), 'uint16');
%!  end
%!  fwrite(fid, header, 'char');
%!  fwrite(fid, bytes, 'uint8');
%!  fclose(fid);
%!endfunction
%!function text = lasterr_of(f)
%!  text = '';
%!  try
%!    f();
%!  catch err
%!    text = regexprep(err.message, '^read_npy: \S+ ', '');
%!  end
%!endfunction
%!test
%! name = [tempname() '.npy'];
%! values = reshape(0:23, 4, 3, 2);           # values(i,j,k) = (i-1) + 4(j-1) + 12(k-1)
%! c = permute(values, [3 2 1]);              # C order of values = column order of permute
%! write_npy(name, 1, '<f8', 'False', '(4, 3, 2)', typecast(c(:)', 'uint8'));
%! assert(read_npy(name), values);
%! write_npy(name, 2, '<i4', 'True', '(4, 3, 2)', typecast(int32(values(:))', 'uint8'));
%! got = read_npy(name);
%! assert(class(got), 'int32');
%! assert(got, int32(values));
%! write_npy(name, 1, '<f4', 'False', '(5,)', typecast(single(1:5), 'uint8'));
%! assert(read_npy(name), single((1:5)'));
%! write_npy(name, 1, '<f8', 'False', '(2, 3)', typecast(1:5, 'uint8'));   # one element short
%! assert(lasterr_of(@() read_npy(name)), 'holds 5 of its 6 elements');
%! fid = fopen(name, 'w'); fwrite(fid, 'not an array file'); fclose(fid);
%! assert(lasterr_of(@() read_npy(name)), 'is not a NumPy array file');
%! delete(name);

## pool_maps: vx_JointOutline centres MAX1 cell r (1-based) on SUM1 pixel
## r*subsample (1-based). After the conversion, every cell's MAX1 value is
## the SUM1 value at the pixel its trace names in those terms, and it is the
## best over all shifts from that pixel: exactly the pixel the learning
## module inhibits and refreshes. Without the conversion this fails for
## subsample > 1, so the check can tell the two apart.
%!function [bad, checked] = centring_faults(sum1, max1, trace, sr, sc, so, subsample, numOrient)
%!  [height, width] = size(sum1{1});
%!  bad = 0; checked = 0;
%!  for i = 1:size(sum1, 2)
%!    for o = 1:numOrient
%!      [cellsDown, cellsAcross] = size(max1{o, i});
%!      for c = 1:cellsAcross
%!        for r = 1:cellsDown
%!          rows = r * subsample + double(sr{o});
%!          cols = c * subsample + double(sc{o});
%!          if any(rows < subsample | cols < subsample)
%!            continue;        # shifts reaching rows or columns the conversion drops
%!          end
%!          inside = rows <= height & cols <= width;
%!          best = -Inf;
%!          for k = find(inside)'
%!            best = max(best, sum1{double(so{o}(k)) + 1, i}(rows(k), cols(k)));
%!          end
%!          k = double(trace{o, i}(r, c)) + 1;
%!          checked = checked + 1;
%!          if ~inside(k)
%!            bad = bad + 1;
%!            continue;
%!          end
%!          named = sum1{double(so{o}(k)) + 1, i}(rows(k), cols(k));
%!          bad = bad + (named ~= max1{o, i}(r, c) || best ~= max1{o, i}(r, c));
%!        end
%!      end
%!    end
%!  end
%!endfunction
%!test
%! rand('state', 3);
%! numOrient = 4;
%! sum1 = cell(numOrient, 2);
%! for m = 1:numel(sum1)
%!   sum1{m} = single(rand(17, 14));
%! end
%! for subsample = 1:3
%!   [max1, trace, sr, sc, so] = pool_maps(sum1, numOrient, 2, 1, subsample);
%!   assert(isequal(pool_maps(sum1, numOrient, 2, 1, subsample), max1));   # MAX1 maps alone
%!   assert(size(max1), [numOrient 2]);
%!   assert(size(max1{1}), floor([17 14] / subsample));
%!   assert(size(trace{4, 2}), floor([17 14] / subsample));
%!   [bad, checked] = centring_faults(sum1, max1, trace, sr, sc, so, subsample, numOrient);
%!   assert(bad, 0);
%!   assert(checked > 0.5 * numel(max1) * numel(max1{1}));
%! end
%! # The same check on vx_PeakPool's own grid, unconverted, fails.
%! [max1, trace, sr, sc, so] = vx_PeakPool(numOrient, sum1(:)', 2, 1, 2);
%! [bad, checked] = centring_faults(sum1, reshape(max1, numOrient, 2), reshape(trace, numOrient, 2), ...
%!                                  sr, sc, so, 2, numOrient);
%! assert(bad > 0.5 * checked);

## Through the learning module itself, subsample 2, two images: a bright
## SUM1 pixel at an odd row of orientation 0 in both, reached only through a
## shift, and a weaker one of orientation 2 in the second image. The element
## found must be drawn and inhibited at that pixel in each image (the
## inhibition map is 0 only at the element's own pixel and orientation),
## its MAX1 cells refreshed, and the rest left alone: which holds only if
## the cells are centred and ordered (image fastest) as the module reads them.
%!test
%! numOrient = 4; h = 1; subsample = 2;
%! sum1 = cell(numOrient, 2);
%! for m = 1:numel(sum1)
%!   sum1{m} = single(0.01 * ones(20, 20));
%! end
%! sum1{1, 1}(9, 10) = 5;               # image 1, orientation 0, 1-based pixel (9, 10)
%! sum1{1, 2}(9, 10) = 3;               # image 2, the same place
%! sum1{3, 2}(12, 6) = 4;               # image 2, orientation 2, on MAX1 cell (6, 3)
%! [max1, trace, sr, sc, so] = pool_maps(sum1, numOrient, 1, 0, subsample);
%! inhibition = cell(numOrient, numOrient);
%! for m = 1:numel(inhibition)
%!   inhibition{m} = ones(4 * h + 1, 'single');
%! end
%! for o = 1:numOrient
%!   inhibition{o, o}(2 * h + 1, 2 * h + 1) = 0;
%! end
%! symbols = cell(numOrient, 1);
%! for o = 1:numOrient
%!   symbols{o} = zeros(2 * h + 1, 'single');
%!   symbols{o}(h + 1, h + 1) = 1;
%! end
%! numSelected = zeros(1, 1);
%! out = {zeros(1, 1, 'single'), zeros(1, 1, 'single'), zeros(1, 1, 'single'), ...
%!        zeros(1, 1, 'single'), zeros(1, 1, 'single')};
%! drawing = zeros(20, 20, 'single');
%! instances = {zeros(20, 20, 'single'), zeros(20, 20, 'single')};
%! sum1L = sum1.'; max1L = max1.'; traceL = trace.';
%! vx_JointOutline(numOrient, 0, 0, subsample, 1, numSelected, -1, 2, 20, 20, sum1L, max1L, traceL, ...
%!                 h, inhibition, symbols, 2, single([0; 1]), single([0; 10]), single([0; 1]), ...
%!                 out{:}, drawing, instances, sr, sc, so);
%! assert(numSelected, 1);
%! assert([out{1} out{2} out{3}], single([0 4 5]));   # cell (4, 5): pixel (8, 10), shift +1 row
%! for i = 1:2
%!   [r, c] = find(instances{i});
%!   assert([r c], [9 10]);
%!   assert(sum1L{i, 1}(9, 10), single(0));
%!   assert(max1L{i, 1}(4, 5), single(0.01));
%! end
%! assert(sum1L{2, 3}(12, 6), single(4));
%! assert(max1L{2, 3}(6, 3), single(4));

## tilted_tables: lambda 0 is the background itself (logZ 0, mean = the
## histogram's mean); the means ascend with lambda; logZ is the log of the
## tilted normaliser.
%!test
%! w = 0.5;
%! q = single([1; 0.4; 0.4; 0.2]);             # sum(q)*w = 1
%! [lambda, m, logZ] = tilted_tables(q, w, [1 -1 0 2]);
%! assert(lambda, single([-1; 0; 1; 2]));
%! r = ((0:3)' + 0.5) * w;
%! assert(double(logZ(2)), 0, 1e-7);
%! assert(double(m(2)), sum(r .* double(q)) * w, 1e-6);
%! assert(all(diff(m) > 0));
%! assert(double(logZ(4)), log(sum(double(q) .* exp(2 * r)) * w), 1e-6);
%! assert(double(m(4)), sum(r .* double(q) .* exp(2 * r)) / sum(double(q) .* exp(2 * r)), 1e-6);

## roc_area and box_iou on cases worked by hand.
%!test
%! assert(roc_area([3 4 5], [1 2]), 1);
%! assert(roc_area([1 2], [3 4 5]), 0);
%! assert(roc_area([1 3], [2 2]), 0.5);
%! assert(roc_area([2 3], [2 1]), (1 + 0.5 + 1 + 1) / 4);
%! assert(box_iou([0 2 0 2], [1 3 1 3]), 1 / 7);
%! assert(box_iou([0 2 0 2], [0 2 0 2]), 1);
%! assert(box_iou([0 1 0 1], [2 3 2 3]), 0);

## inhibition_maps: the whole-array form (one correlation per pair of
## orientations) gives the maps of the offset-by-offset inner products, for
## a reach shorter than, equal to and longer than the filters' own.
%!function maps = inhibition_by_offset(bank, halfSize, threshold)
%!  n = bank.numOrient; reach = 2 * halfSize; side = 2 * bank.halfWidth + 1;
%!  frame = side + 2 * reach;
%!  maps = cell(n, n);
%!  for a = 1:n
%!    centred = zeros(frame);
%!    centred(reach + (1:side), reach + (1:side)) = bank.even{a} + 1i * bank.odd{a};
%!    for b = 1:n
%!      factor = ones(2 * reach + 1, 'single');
%!      for dc = -reach:reach
%!        for dr = -reach:reach
%!          moved = zeros(frame);
%!          moved(reach + dr + (1:side), reach + dc + (1:side)) = bank.even{b} + 1i * bank.odd{b};
%!          overlap = abs(sum(centred(:) .* conj(moved(:)))) / ...
%!                    sqrt(sum(abs(centred(:)) .^ 2) * sum(abs(moved(:)) .^ 2));
%!          factor(dr + reach + 1, dc + reach + 1) = ~(overlap > threshold);
%!        end
%!      end
%!      maps{a, b} = factor;
%!    end
%!  end
%!endfunction
%!test
%! cases = [4 2 2 0.3; 4 3 1 0.5; 3 1 3 0.1; 5 2 2 0.8];   # numOrient halfWidth halfSize threshold
%! for c = cases'
%!   bank = oriented_filters(c(1), c(2), 3, 1.2);
%!   got = inhibition_maps(bank, c(3), c(4));
%!   assert(got, inhibition_by_offset(bank, c(3), c(4)));
%!   assert(size(got{1, 2}), [4 4] * c(3) + 1);
%!   both = [got{:}];
%!   assert(any(both(:) == 0) && any(both(:) == 1));
%! end

## resize_image blurs only the pixels its interpolation reads and
## interpolates them itself; it gives the bits of the whole-image blur
## followed by interp2, for factors whose few read pixels are summed one by
## one, factors that blur the whole image, no blur at 1 and above, and
## images of two rows or columns.
%!function out = resize_by_interp2(img, factor)
%!  img = double(img);
%!  if factor < 1
%!    sigma = (1 / factor - 1) / 2;
%!    reach = ceil(3 * sigma);
%!    g = exp(-(-reach:reach) .^ 2 / (2 * sigma ^ 2));
%!    g = g / sum(g);
%!    [height, width] = size(img);
%!    rows = min(max((1 - reach):(height + reach), 1), height);
%!    cols = min(max((1 - reach):(width + reach), 1), width);
%!    img = conv2(g, g, img(rows, cols), 'valid');
%!  end
%!  [height, width] = size(img);
%!  r = min(max(((1:round(factor * height)) - 0.5) / factor + 0.5, 1), height);
%!  c = min(max(((1:round(factor * width)) - 0.5) / factor + 0.5, 1), width);
%!  [C, R] = meshgrid(c, r);
%!  out = interp2(img, C, R, 'linear');
%!endfunction
%!test
%! rand('state', 7);
%! images = {rand(300, 211), rand(37, 53), rand(2, 9), rand(9, 2)};
%! for i = 1:numel(images)
%!   for factor = [0.03 0.0731 0.12 0.2449 0.5 0.77 0.999 1 1.3 2.4]
%!     [height, width] = size(images{i});
%!     if round(factor * height) >= 1 && round(factor * width) >= 1
%!       assert(resize_image(images{i}, factor), resize_by_interp2(images{i}, factor));
%!     end
%!   end
%! end

## draw_box paints all its lines in one go, paint_pixels all three channels
## through one index: the pixels of painting line by line and channel by
## channel, for boxes inside, across and outside the picture, empty and
## fractional ones, and thicknesses from none to wider than the box; and
## many boxes of their own colours in one call, as the detect command's
## picture paints them.
%!function picture = paint_by_channel(picture, rows, cols, colour)
%!  [height, width, ignored] = size(picture);
%!  inside = rows >= 1 & rows <= height & cols >= 1 & cols <= width;
%!  index = rows(inside) + (cols(inside) - 1) * height;
%!  for c = 1:3
%!    channel = picture(:, :, c);
%!    channel(index) = colour(c);
%!    picture(:, :, c) = channel;
%!  end
%!endfunction
%!function picture = box_by_lines(picture, box, colour, thickness)
%!  [top, bottom, left, right] = deal(round(box(1)) + 1, round(box(2)), round(box(3)) + 1, round(box(4)));
%!  for d = 0:thickness - 1
%!    picture = paint_by_channel(picture, (top:bottom)', repmat(left + d, bottom - top + 1, 1), colour);
%!    picture = paint_by_channel(picture, (top:bottom)', repmat(right - d, bottom - top + 1, 1), colour);
%!    picture = paint_by_channel(picture, repmat(top + d, right - left + 1, 1), (left:right)', colour);
%!    picture = paint_by_channel(picture, repmat(bottom - d, right - left + 1, 1), (left:right)', colour);
%!  end
%!endfunction
%!test
%! rand('state', 3);
%! picture = rand(40, 50, 3);
%! boxes = [5 30 6 40; -3 10 -4 12; 35 60 45 70; 10 10 5 20; 12.4 20.6 3.5 9.49; -10 -2 3 8; 0 40 0 50];
%! for thickness = [0 1 2 5 12]
%!   for b = 1:rows(boxes)
%!     assert(draw_box(picture, boxes(b, :), [0.2 1 0], thickness), ...
%!            box_by_lines(picture, boxes(b, :), [0.2 1 0], thickness));
%!   end
%! end
%! assert(draw_box(picture, boxes(1, :), [1 0 0]), box_by_lines(picture, boxes(1, :), [1 0 0], 3));
%! rows = floor(rand(200, 1) * 60) - 5;
%! cols = floor(rand(200, 1) * 70) - 5;
%! assert(paint_pixels(picture, rows, cols, [1 0.5 0]), paint_by_channel(picture, rows, cols, [1 0.5 0]));
%! assert(paint_pixels(picture, rows', cols', [1 0.5 0]), paint_by_channel(picture, rows', cols', [1 0.5 0]));
%! ## Crossing boxes of several colours in one call: where they cross, the
%! ## later box's colour, as when they are drawn one after the other.
%! colours = [1 0 0; 0 1 0; 0 0 1; 1 1 0; 0 1 1; 1 0 1; 0.5 0.5 0.5];
%! [rows, cols, each] = deal([]);
%! expected = picture;
%! for b = 1:size(boxes, 1)
%!   [r, c] = box_pixels(boxes(b, :), b);
%!   rows = [rows; r];
%!   cols = [cols; c];
%!   each = [each; repmat(colours(b, :), numel(r), 1)];
%!   expected = box_by_lines(expected, boxes(b, :), colours(b, :), b);
%! end
%! assert(paint_pixels(picture, rows, cols, each), expected);

## sum1_maps filters a cell of images as one stack: each image's maps are
## the bits of filtering it on its own, for images with a bright edge (which
## the stack would carry into its neighbour if the rows were wrong), one
## image, and a single image passed without a cell.
%!function sum1 = sum1_alone(img, bank)
%!  h = bank.halfWidth;
%!  [height, width] = size(img);
%!  padded = double(img(min(max((1 - h):(height + h), 1), height), min(max((1 - h):(width + h), 1), width)));
%!  sum1 = cell(bank.numOrient, 1);
%!  for o = 1:bank.numOrient
%!    sum1{o} = single(conv2(padded, bank.even{o}, 'valid') .^ 2 + conv2(padded, bank.odd{o}, 'valid') .^ 2);
%!  end
%!endfunction
%!test
%! rand('state', 11);
%! bank = oriented_filters(6, 2, 3, 1.2);
%! images = {rand(13, 17), uint8(255 * rand(13, 17)), [ones(1, 17); zeros(12, 17)], [zeros(12, 17); 9 * ones(1, 17)]};
%! got = sum1_maps(images, bank);
%! assert(size(got), [6 4]);
%! for i = 1:numel(images)
%!   assert(got(:, i), sum1_alone(images{i}, bank));
%! end
%! assert(sum1_maps(images(2), bank), sum1_alone(images{2}, bank));
%! assert(sum1_maps(images{3}, bank), sum1_alone(images{3}, bank));

## response_maps called for the maps alone skips the histogram, not the
## saturation: the same bits as the call that also counts, on images of
## several shapes (one that the frame covers whole among them), and values
## past the saturation so that skipping it would show.
%!test
%! rand('state', 7);
%! bank = oriented_filters(4, 2, 3, 1.2);
%! p = struct('margin', 2, 'normHalf', 3, 'floorRatio', 0.1, 'saturation', 1.5, ...
%!            'binWidth', 0.05, 'numBins', 30);
%! for shape = [5 5; 9 31; 40 23]'
%!   images = {rand(shape'), 3 * rand(shape')};
%!   [counted, histogram] = response_maps(images, bank, p);
%!   alone = response_maps(images, bank, p);
%!   assert(isequal(cellfun(@(m) typecast(m(:), 'uint32'), alone, 'UniformOutput', false), ...
%!                  cellfun(@(m) typecast(m(:), 'uint32'), counted, 'UniformOutput', false)));
%!   assert(max(cellfun(@(m) max(m(:)), alone(:))) <= p.saturation);
%! end

## read_settings keeps what it parsed, but an edited file (here rewritten at
## once, to the same length) is read anew, and each section is its own.
%!test
%! name = [tempname() '.txt'];
%! fid = fopen(name, 'w'); fputs(fid, "[one]\na = 1\n[two]\na = 2\n"); fclose(fid);
%! assert(read_settings('one', name), struct('a', 1));
%! assert(read_settings('two', name), struct('a', 2));
%! assert(read_settings('one', name), struct('a', 1));
%! fid = fopen(name, 'w'); fputs(fid, "[one]\na = 3\n[two]\na = 2\n"); fclose(fid);
%! assert(read_settings('one', name), struct('a', 3));
%! fid = fopen(name, 'w'); fputs(fid, "[one]\na = x\n[two]\na = 2\n"); fclose(fid);
%! fails = false;
%! try
%!   read_settings('one', name);
%! catch
%!   fails = true;
%! end
%! assert(fails);
%! delete(name);
