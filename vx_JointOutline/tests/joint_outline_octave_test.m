## Tests of vx_JointOutline in Octave, run with the module folder on the path
## (vx_PeakPool is built into the same folder).

## The pooled responses of the learning module's convention: MAX1 cell
## (row, col), 1-based, centred on SUM1 pixel (row*sub, col*sub), taking the
## best of the local shifts (first one on ties), trace 0-based.
%!function [m1, tr] = learning_max1 (sum1, sub, sr, sc, so)
%!  [numImage, numOrient] = size (sum1);
%!  [H, W] = size (sum1{1});
%!  mh = floor (H / sub); mw = floor (W / sub);
%!  [C, R] = meshgrid (1:mw, 1:mh);
%!  m1 = cell (numImage, numOrient); tr = m1;
%!  for i = 1:numImage
%!    for o = 1:numOrient
%!      best = repmat (single (-1e10), mh, mw);
%!      kbest = zeros (mh, mw, 'int32');
%!      for k = 1:numel (sr{o})
%!        x = R * sub + double (sr{o}(k));
%!        y = C * sub + double (sc{o}(k));
%!        inside = x >= 1 & x <= H & y >= 1 & y <= W;
%!        v = -Inf (mh, mw, 'single');
%!        S = sum1{i, so{o}(k) + 1};
%!        v(inside) = S(sub2ind ([H W], x(inside), y(inside)));
%!        better = v > best;
%!        best(better) = v(better);
%!        kbest(better) = k - 1;
%!      endfor
%!      m1{i, o} = best;
%!      tr{i, o} = kbest;
%!    endfor
%!  endfor
%!endfunction

## Bar detectors: orientation o has its normal along (cos t, sin t) in
## (row, col), t = o*pi/numOrient, so orientation 0 answers a horizontal
## stroke (one row) and numOrient/2 a vertical one (one column).
%!function k = bar_filter (o, numOrient, r)
%!  t = o * pi / numOrient;
%!  [dy, dx] = meshgrid (-r:r, -r:r);
%!  n = dx * cos (t) + dy * sin (t);
%!  a = -dx * sin (t) + dy * cos (t);
%!  k = exp (-n .^ 2 / 2) .* exp (-a .^ 2 / (2 * 9));
%!  k = k - mean (k(:));
%!endfunction

## A horizontal stroke at row 16 (columns 12..36) and a vertical one at
## column 30 (rows 22..38), each moved by up to one pixel across itself in
## each image, with noise.
%!function [images, jitter] = stroke_images (numImage)
%!  randn ('state', 7);
%!  jitter = [0 1; 1 -1; -1 0; 1 1](1:numImage, :);
%!  images = cell (1, numImage);
%!  for i = 1:numImage
%!    im = zeros (48, 48);
%!    im(16 + jitter(i, 1), 12:36) = 1;
%!    im(22:38, 30 + jitter(i, 2)) = 1;
%!    images{i} = im + 0.05 * randn (48, 48);
%!  endfor
%!endfunction

%!function sum1 = filter_images (images, numOrient)
%!  numImage = numel (images);
%!  sum1 = cell (numImage, numOrient);
%!  for i = 1:numImage
%!    for o = 1:numOrient
%!      sum1{i, o} = single (max (conv2 (images{i}, bar_filter (o - 1, numOrient, 4), 'same'), 0));
%!    endfor
%!  endfor
%!endfunction

%!test
%! ## With subsample 1 the pooling module's MAX1 position (i, j), 0-based,
%! ## is the learning module's cell (i + 1, j + 1): its maps and traces equal
%! ## the ones computed here in the learning module's convention.
%! numOrient = 8;
%! sum1 = filter_images (stroke_images (2), numOrient);
%! [pm, pt, sr, sc, so] = vx_PeakPool (numOrient, sum1(1, :), 2, 1, 1);
%! [m1, tr] = learning_max1 (sum1, 1, sr, sc, so);
%! assert (isequal (pm, m1(1, :)));
%! assert (isequal (pt, tr(1, :)));

%!test
%! ## A learning run: four images of two strokes; MAX1 maps with subsample 2
%! ## computed in the learning module's convention from the pooling
%! ## module's shift tables (shifts of up to 2 pixels across the element).
%! numOrient = 8; numImage = 4; sub = 2; h = 3; L = 1;
%! [images, jitter] = stroke_images (numImage);
%! sum1 = filter_images (images, numOrient);
%! [~, ~, sr, sc, so] = vx_PeakPool (numOrient, sum1(1, :), 2, 0, sub);
%! [max1, trace] = learning_max1 (sum1, sub, sr, sc, so);
%! inhibition = cell (numOrient, numOrient);
%! for m = 1:numel (inhibition)
%!   inhibition{m} = zeros (4 * h + 1, 'single');
%! endfor
%! symbols = cell (1, numOrient);
%! [dy, dx] = meshgrid (-h:h, -h:h);
%! for o = 1:numOrient
%!   t = (o - 1) * pi / numOrient;
%!   symbols{o} = single (abs (dx * cos (t) + dy * sin (t)) < 0.5);
%! endfor
%! ## The first step's mean, from the sums over the candidate cells
%! ## (rows and columns 4..20).
%! total = zeros (24, 24, numOrient);
%! for o = 1:numOrient
%!   for i = 1:numImage
%!     total(:, :, o) += double (max1{i, o});
%!   endfor
%! endfor
%! firstMean = max (max (max (total(4:20, 4:20, :)))) / numImage;
%! meanTable = single (linspace (0, 1.25 * firstMean, 32));
%! lambdaTable = single (linspace (0, 4, 32));
%! logZTable = single (linspace (0, 1, 32));
%! numElement = 12;
%! numSelected = 0;
%! outOri = zeros (1, 12, 'single'); outRow = zeros (1, 12, 'single');
%! outCol = zeros (1, 12, 'single'); outLambda = zeros (1, 12, 'single');
%! outLogZ = zeros (1, 12, 'single');
%! templateDrawing = zeros (48, 48, 'single');
%! drawings = cell (1, numImage);
%! for i = 1:numImage
%!   drawings{i} = zeros (48, 48, 'single');
%! endfor
%! sum1Before = sum1;
%! vx_JointOutline (numOrient, L, 0, sub, numElement, numSelected, 0.3 * firstMean, ...
%!                  numImage, 48, 48, sum1, max1, trace, h, inhibition, symbols, ...
%!                  32, lambdaTable, meanTable, logZTable, outOri, outRow, outCol, ...
%!                  outLambda, outLogZ, templateDrawing, drawings, sr, sc, so);
%! n = numSelected;
%! assert (n >= 5 && n < numElement);
%! ## Every element but the last (recorded at or below the threshold) sits
%! ## on a stroke with the stroke's orientation.
%! x = 2 * outRow(1:n - 1); y = 2 * outCol(1:n - 1); ori = outOri(1:n - 1);
%! horizontal = abs (x - 16) <= 1 & y >= 12 - h & y <= 36 + h;
%! vertical = abs (y - 30) <= 1 & x >= 22 - h & x <= 38 + h;
%! assert (all (horizontal | vertical));
%! assert (all (ori(horizontal) == 0));
%! assert (all (ori(vertical) == numOrient / 2));
%! assert (any (horizontal) && any (vertical));
%! ## Decreasing summed response: the lambdas, ascending in the mean, fall;
%! ## the first one belongs to the largest initial mean.
%! assert (all (diff (outLambda(1:n)) <= 0));
%! assert (outLambda(1), single (interp1 (meanTable, lambdaTable, firstMean)), 1e-5);
%! assert (all (outLambda(n + 1:end) == 0));
%! ## The template drawing shows each element at its cell's centre and
%! ## nothing far from the strokes.
%! for k = 1:n - 1
%!   assert (templateDrawing(x(k), y(k)) > 0);
%! endfor
%! assert (all (all (templateDrawing(42:48, 1:8) == 0)));
%! ## Each image's drawing of the horizontal stroke lies on that image's row
%! ## of it, found through the local shifts.
%! for i = 1:numImage
%!   [~, row] = max (sum (drawings{i}(:, 12:26), 2));
%!   assert (row, 16 + jitter(i, 1));
%! endfor
%! ## The responses around each element are inhibited in the caller's maps,
%! ## in every image and orientation (each image's place lies within 2 pixels
%! ## of the cell's centre, the inhibition reaches 2h = 6).
%! for k = 1:n - 1
%!   for m = 1:numel (sum1)
%!     assert (sum1{m}(x(k), y(k)), single (0));
%!   endfor
%! endfor
%! assert (isequal (sum1{1, 1}(1:4, 1:4), sum1Before{1, 1}(1:4, 1:4)));

## One orientation, one image, 4 x 4 maps, subsample 1, h = 0, L = 0: the
## candidates are rows and columns 2..3.
%!function a = small_call ()
%!  a = {1, 0, 0, 1, 1, 0, -1, 1, 4, 4, ...
%!       {single(reshape(1:16, 4, 4))}, {zeros(4, 'single')}, {zeros(4, 'int32')}, ...
%!       0, {single(0)}, {single(1)}, 1, single(1), single(0), single(2), ...
%!       single(0), single(0), single(0), single(0), single(0), ...
%!       zeros(4, 'single'), {zeros(4, 'single')}, {int32(0)}, {int32(0)}, {int32(0)}};
%!endfunction

%!test
%! ## Results land in the caller's variables and in every variable sharing
%! ## their data.
%! c = small_call ();
%! [a1, a2, a3, a4, a5, numSelected, a7, a8, a9, a10, sum1, max1, a13, a14, a15, ...
%!  a16, a17, a18, a19, a20, outOri, outRow, outCol, outLambda, outLogZ, ...
%!  drawing, instances, a28, a29, a30] = c{:};
%! max1{1}(3, 2) = 5;
%! rowCopy = outRow; drawingCopy = drawing; sum1Copy = sum1;
%! vx_JointOutline (a1, a2, a3, a4, a5, numSelected, a7, a8, a9, a10, sum1, max1, ...
%!                  a13, a14, a15, a16, a17, a18, a19, a20, outOri, outRow, outCol, ...
%!                  outLambda, outLogZ, drawing, instances, a28, a29, a30);
%! assert (numSelected, 1);
%! assert ([outOri outRow rowCopy outCol], single ([0 3 3 2]));
%! assert (outLambda, single (1));  # mean 5, above the table: its last entry
%! assert (outLogZ, single (2));
%! assert (drawingCopy(3, 2), single (sqrt (5)));
%! assert (nnz (drawing), 1);
%! assert (instances{1}(3, 2), single (sqrt (5)));
%! expected = single (reshape (1:16, 4, 4));
%! expected(3, 2) = 0;
%! assert (sum1Copy{1}, expected);

%!error <warning !! single precision required\.>
%! a = small_call (); a{11} = {reshape(1:16, 4, 4)}; vx_JointOutline (a{:});
%!error <warning !! int32 type required\.>
%! a = small_call (); a{13} = {zeros(4)}; vx_JointOutline (a{:});
%!error <warning !! int32 precision required\.>
%! a = small_call (); a{29} = {0}; vx_JointOutline (a{:});
%!error <argument 12 \(max1Maps\): expected at least 16 elements \(max1Height x max1Width\) in cell 0, found a 3 x 4 single array>
%! a = small_call (); a{12} = {zeros(3, 4, 'single')}; vx_JointOutline (a{:});
%!error <argument 30 \(shiftOri\): expected orientations 0 to 0>
%! a = small_call (); a{30} = {int32(1)}; vx_JointOutline (a{:});
%!test
%! ## A failed call changes nothing of the caller's.
%! a = small_call (); a{29} = {0};
%! before = a;
%! try
%!   vx_JointOutline (a{:});
%! catch
%! end_try_catch
%! assert (isequal (a, before));

%!test
%! ## One int32 variable in a trace cell and in a shiftOri cell (b = a): the
%! ## refresh writes shift indices into it, yet the shift tables are read as
%! ## passed, so the call gives what it gives with a separate table.
%! k = (0:35)'; sr = int32 (mod (k, 7) - 3); sc = int32 (mod (floor (k / 7), 5) - 2);
%! sr(1) = 0; sc(1) = 0;
%! S = single (reshape (mod ((1:144) * 37, 101), 12, 12));
%! M = single (reshape (1 + mod ((1:36) * 13, 7), 6, 6));
%! written = cell (1, 2);
%! for shared = [true false]
%!   T = zeros (6, 6, 'int32');
%!   if (shared)
%!     T2 = T;
%!   else
%!     T2 = T + 0;
%!   endif
%!   n = 0; o1 = 99 * ones (1, 9, 'single'); o2 = o1 + 0; o3 = o1 + 0; o4 = o1 + 0; o5 = o1 + 0;
%!   drawing = zeros (12, 'single'); sum1 = {S + 0, S + 1}; max1 = {M + 0, M + 1}; trace = {T, zeros(6, 'int32')};
%!   vx_JointOutline (2, 0, 0, 2, 3, n, -1e9, 1, 12, 12, sum1, max1, trace, 1, ...
%!     repmat ({zeros(5, 'single')}, 2, 2), repmat ({ones(3, 'single')}, 1, 2), 2, ...
%!     single ([0 1]), single ([0 100]), single ([0 1]), o1, o2, o3, o4, o5, drawing, ...
%!     {zeros(12, 'single')}, {sr; sr}, {sc; sc}, {T2; zeros(6, 'int32')});
%!   written{shared + 1} = {n, o1, o2, o3, o4, o5, drawing, sum1, max1, T, trace{2}};
%! endfor
%! assert (written{2}{1}, 3);
%! assert (isequal (written{1}, written{2}));
%! assert (max (written{2}{10}(:)) > 1);
