function figures = face_demo(pictureFolder, templateFile)
% FACE_DEMO  Learn a face template from real faces, then find the face in a photograph.
%
%   figures = face_demo(pictureFolder)
%   figures = face_demo(pictureFolder, templateFile)
%
% The two roads of the modules, end to end, on real images (fetched by
% vx_fetch_data or tools/fetch_data.sh): lfw_subset.npy holds 200 grey
% 25 x 25 images, the first 100 faces and the last 100 not; astronaut.png
% is a colour photograph with one face.
%
%   1. Learning road: SUM1 maps of every image (oriented filters), local
%      normalisation (vx_RegionBalance), saturation and the background
%      histogram of the non-faces (vx_ValueBins), pooling (vx_PeakPool),
%      and the template shared by the faces (vx_JointOutline).
%   2. The template's ROC area: learned again from half of the faces and
%      half of the non-faces, it scores the other faces against the other
%      non-faces, none of which it saw (vx_MatchScore).
%   3. Detection road: rotated and scaled copies (vx_ShapeWarp), SUM2 maps
%      at several resolutions (vx_MatchScore), the best detection over all
%      copies and resolutions (vx_MatchPeaks), the best match over the
%      copies at its resolution (vx_BestMatch), and the instance's maps cut
%      out (vx_PatchCut).
%
% Pictures (PNG) go to pictureFolder (default: vx-face-demo in the
% temporary folder). figures holds the numbers printed at the end.
% With templateFile, the learned template is saved there for detect_faces
% (learn_face_template). The modules and this folder must be on the path.

  if nargin < 1 || isempty(pictureFolder)
    pictureFolder = fullfile(tempdir, 'vx-face-demo');
  end
  if ~exist(pictureFolder, 'dir')
    mkdir(pictureFolder);
  end
  % --- The data and 1. the learning road (learn_face_template) ---------
  if nargin < 2
    templateFile = '';
  end
  model = learn_face_template(templateFile);
  p = model.settings;
  bank = model.bank;
  faces = model.faces;
  others = model.others;
  learned = model.learned;
  record = model.record;
  frame = model.frame;
  state = warning('off', 'all');   % the file's colour profile draws a warning
  rgb = double(imread(fullfile(vx_data_folder(), 'astronaut.png'))) / 255;
  warning(state);
  grey = 0.2989 * rgb(:, :, 1) + 0.5870 * rgb(:, :, 2) + 0.1140 * rgb(:, :, 3);
  fprintf('learned %d elements from %d faces\n', learned.count, numel(faces));

  % --- 2. ROC area on held-out faces ------------------------------------
  % Learn from the odd-numbered faces with the background of non-faces
  % 1 to 50; score the even-numbered faces and non-faces 51 to 100, each
  % with the template's anchor on the image's centre cell.
  [ignored, heldBackground] = response_maps(others(1:50), bank, p);
  heldLearned = learn_template(response_maps(faces(1:2:end), bank, p), heldBackground, bank, p);
  heldRecord = template_record(heldLearned, frame.anchorRow, frame.anchorCol);
  faceScores = anchor_scores(faces(2:2:end), heldRecord, frame, bank, p);
  otherScores = anchor_scores(others(51:100), heldRecord, frame, bank, p);
  area = roc_area(faceScores, otherScores);

  % --- 3. The detection road --------------------------------------------
  found = find_template(grey, record, frame, bank, p);
  truth = astronaut_face_box();
  iou = box_iou(found.box, truth);

  % --- Pictures ---------------------------------------------------------
  names.template = fullfile(pictureFolder, 'template.png');
  names.instances = fullfile(pictureFolder, 'training_instances.png');
  names.detection = fullfile(pictureFolder, 'detection.png');
  names.instance = fullfile(pictureFolder, 'instance.png');
  imwrite(enlarge(1 - to_unit(learned.templateDrawing), 8), names.template);
  imwrite(montage(faces, learned.instanceDrawings, 10, 4), names.instances);
  imwrite(detection_picture(rgb, found, truth, p), names.detection);
  imwrite(instance_picture(found, learned), names.instance);

  % --- Figures ----------------------------------------------------------
  fprintf('\n');
  fprintf('elements learned: %d\n', learned.count);
  fprintf('  (vx_JointOutline on all %d faces, at most %d, while an element''s mean\n', ...
          numel(faces), p.numElement);
  fprintf('  response beats the background mean)\n');
  fprintf('ROC area, held-out faces against non-faces: %.4f\n', area);
  fprintf('  (template learned from faces 1, 3, ..., 99 with the background of non-faces\n');
  fprintf('  1-50; scored, at the centre, on faces 2, 4, ..., 100 against non-faces 51-100;\n');
  fprintf('  the probability that a face scores above a non-face)\n');
  fprintf('face found: intersection over union %.2f with the face box\n', iou);
  fprintf('  detection [top bottom left right] = [%.0f %.0f %.0f %.0f], score %.2f,\n', ...
          found.box, found.score);
  fprintf('  copy turned by %d steps, scaled by %.1f, at resolution %.3f;\n', ...
          found.rotation, found.stretch, found.factor);
  fprintf('  face box [%.0f %.0f %.0f %.0f]: the training frame placed on the eyes and\n', truth);
  fprintf('  mouth marked by hand (astronaut_face_box)\n');
  if size(found.detections, 2) > 1
    fprintf('  next detection (vx_MatchPeaks) scores %.2f\n', found.detections(5, 2));
  end
  if ~isempty(found.bestMatch)
    fprintf('  vx_BestMatch over the %d copies at that resolution: best at (%d, %d), copy %d, score %d\n', ...
            numel(p.rotations) * numel(p.stretches), found.bestMatch(1), found.bestMatch(2), ...
            found.bestMatch(3) + 1, found.bestMatch(4));
  end
  fprintf('pictures in %s:\n', pictureFolder);
  fprintf('  %s\n', names.template, names.instances, names.detection, names.instance);

  figures.count = learned.count;
  figures.rocArea = area;
  figures.iou = iou;
  figures.box = found.box;
  figures.truth = truth;
  figures.found = found;
  figures.pictures = names;
end

function scores = anchor_scores(images, record, frame, bank, p)
% The template's SUM2 value with its anchor on each image's anchor cell.
  sum1 = response_maps(images, bank, p);
  max1 = pool_maps(sum1, p.numOrient, p.alongSpan, p.oriSpan, p.subsample);
  scores = zeros(numel(images), 1);
  for i = 1:numel(images)
    sum2 = vx_MatchScore(p.numOrient, max1(:, i), {record}, 1, 0);
    scores(i) = sum2{1}(frame.anchorRow, frame.anchorCol);
  end
end

function u = to_unit(map)
% Values scaled to [0, 1].
  map = double(map);
  top = max(map(:));
  if top > 0
    u = max(map, 0) / top;
  else
    u = zeros(size(map));
  end
end

function big = enlarge(img, factor)
% Each pixel as a factor x factor block.
  big = img(ceil((1:size(img, 1) * factor) / factor), ceil((1:size(img, 2) * factor) / factor), :);
end

function picture = montage(images, drawings, perRow, factor)
% Each training image with its instance drawing over it in red, perRow to
% a row, with a white gap.
  [height, width] = size(images{1});
  h = height * factor + 2;
  w = width * factor + 2;
  rows = ceil(numel(images) / perRow);
  picture = ones(rows * h + 2, perRow * w + 2, 3);
  for m = 1:numel(images)
    r = floor((m - 1) / perRow);
    c = mod(m - 1, perRow);
    ink = enlarge(to_unit(drawings{m}), factor);
    grey = enlarge(double(images{m}), factor);
    tile = cat(3, max(grey, ink), grey .* (1 - ink), grey .* (1 - ink));
    picture(r * h + 2 + (1:height * factor), c * w + 2 + (1:width * factor), :) = tile;
  end
end

function picture = detection_picture(rgb, found, truth, p)
% The photograph with the face box (blue), the detection box (green) and the
% detected copy's elements drawn at their places (red bars), with a legend.
  picture = rgb;
  picture = draw_box(picture, truth, [0 0.4 1]);
  picture = draw_box(picture, found.box, [0 1 0]);
  % Every bar in one go: each is the pixels along its line, and those one
  % below and one to the right.
  reach = p.halfSize * p.subsample * found.stretch / found.factor;
  along = linspace(-reach, reach, ceil(4 * reach) + 1);
  t = found.elements.ori(:) * pi / p.numOrient;
  rows = floor(found.elements.row(:) + along .* cos(t)) + 1;
  cols = floor(found.elements.col(:) + along .* sin(t)) + 1;
  picture = paint_pixels(picture, [rows(:); rows(:) + 1; rows(:)], [cols(:); cols(:); cols(:) + 1], [1 0 0]);
  picture = picture_legend(picture, {[0 0.4 1], 'FACE BOX'; [0 1 0], 'DETECTION'; [1 0 0], 'ELEMENTS'});
end

function picture = instance_picture(found, learned)
% The detected instance, cut out by vx_PatchCut: its grey patch, the
% strongest response over the orientations, and the template's drawing.
  strongest = found.sum1{1};
  for o = 2:numel(found.sum1)
    strongest = max(strongest, found.sum1{o});
  end
  grey = double(found.grey);
  grey = (grey - min(grey(:))) / max(max(grey(:)) - min(grey(:)), eps);
  gap = ones(size(grey, 1), 2);
  picture = enlarge([grey, gap, 1 - to_unit(strongest), gap, 1 - to_unit(learned.templateDrawing)], 8);
  picture = with_titles(picture, {'PATCH', 'RESPONSES', 'TEMPLATE'}, size(grey, 2) * 8, 16);
end

function picture = with_titles(picture, titles, panelWidth, gapWidth)
% A white strip over a grey picture of panels side by side, each panel's
% title centred over it.
  [scale, pad] = deal(2, 6);
  strip = ones(7 * scale + 2 * pad, size(picture, 2));
  for i = 1:numel(titles)
    ink = text_pixels(titles{i}, scale);
    left = (i - 1) * (panelWidth + gapWidth) + floor((panelWidth - size(ink, 2)) / 2);
    region = strip(pad + (1:size(ink, 1)), left + (1:size(ink, 2)));
    region(ink) = 0;
    strip(pad + (1:size(ink, 1)), left + (1:size(ink, 2))) = region;
  end
  picture = [strip; picture];
end
