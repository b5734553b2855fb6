function found = detect_faces(image, template, options)
% DETECT_FACES  Faces of any size in a photograph, best first.
%
%   found = detect_faces(image, template)
%   found = detect_faces(image, template, options)
%
% image is a grey or colour image (doubles in [0, 1], or integers); template
% is the struct that learn_face_template saves: record, frame, settings.
% options overrides fields of detect_settings (top, threshold, maxPixels,
% stepsPerOctave, rotations, stretches, suppressRadius, scoreThreshold,
% windowPenalty, verifyWeight, verifyFloor, boxScale, boxShift, progress). With progress a name, a
% photo of more than maxPixels pixels prints a line per resolution to stderr
% under that name.
%
% The steps:
%   1. face sizes from the frame's height up to the photo's shorter side,
%      options.stepsPerOctave to a doubling; the photo is resized so that
%      each size fills the frame, coarsest first; a photo of more than
%      options.maxPixels pixels starts from a larger face, the one that
%      fills the frame with the photo resized to options.maxPixels;
%   2. at each resolution, SUM1 maps (response_maps), MAX1 maps (pool_maps)
%      and the SUM2 map of every rotated and scaled copy (vx_MatchScore), at
%      every position;
%   3. each resolution's scores lowered by windowPenalty times the log of
%      its number of anchors, so that resolutions compare fairly; the
%      detections over all copies and resolutions, with neighbours
%      suppressed (vx_MatchPeaks);
%   4. the verification stage (with options.verifyWeight not 0): each
%      detection's frame cut out of its resolution (vx_PatchCut) is
%      described by verifier_features and scored by the weights of
%      read_verifier (learned with hard negatives, learn_verifier); a
%      detection whose verifier score v is below options.verifyFloor loses
%      options.verifyWeight * (options.verifyFloor - v) of its score;
%   5. each detection's anchor taken back to a box in the photo: the
%      training frame placed on the anchor, scaled by options.boxScale
%      about its centre and moved down by options.boxShift of its height,
%      clipped to the photo; detections whose score is below
%      options.threshold, or whose box holds a single grey value, are
%      dropped; ties in score are put in order by the box's top, then left
%      edge, then resolution, then copy.
%
% A photo of one grey value has no detections. Pixels that are NaN or
% infinite are an error.
%
% found has boxes (n x 4, [top bottom left right], pixel k covering
% [k - 1, k]), scores (n x 1, after the penalty and the verification
% stage), best first, at most options.top of them, templateScores (the
% template's own, before both) and verifierScores (NaN without the stage);
% anchor (n x 2, the SUM2 anchor of its resolution, 0-based), resolution,
% copy, rotation, stretch and factor of each (n x 1); sizes and
% factors of the search, with each resolution's number of anchors (anchors)
% and best template score over all copies (bestScores); seconds, the time
% taken.

  started = tic;
  d = detect_settings();
  if nargin >= 3 && ~isempty(options)
    names = fieldnames(options);
    for i = 1:numel(names)
      d.(names{i}) = options.(names{i});
    end
  end
  p = template.settings;
  frame = template.frame;
  bank = filter_bank(p);
  grey = to_grey(image);
  if ~all(isfinite(grey(:)))
    error('detect_faces: the image has pixels that are NaN or infinite');
  end

  % 1. Face sizes and resolutions, coarse to fine: vx_MatchPeaks collapses
  % every resolution onto the last one's grid, so the finest comes last.
  % A photo of more than d.maxPixels pixels is searched from the smallest face
  % that fills the frame with the photo resized to d.maxPixels, so that the
  % finest resolution, and with it memory and time, stays bounded.
  shorter = min(size(grey, 1), size(grey, 2));
  if shorter < frame.height
    error('detect_faces: the image (%d x %d) is smaller than the template''s frame (%d)', ...
          size(grey, 1), size(grey, 2), frame.height);
  end
  smallest = min(frame.height * max(1, sqrt(numel(grey) / d.maxPixels)), shorter);
  steps = ceil(log2(shorter / smallest) * d.stepsPerOctave);
  sizes = smallest * (shorter / smallest) .^ ((steps:-1:0) / max(steps, 1));
  factors = frame.height ./ sizes;
  if max(grey(:)) == min(grey(:))
    found = no_detections(sizes, factors, started);
    return;
  end

  % 2. SUM2 maps of every copy at every resolution.
  [records, warps] = template_family(template.record, p.numOrient, d.rotations, d.stretches);
  sum2 = cell(numel(records), numel(factors));
  for iR = 1:numel(factors)
    if ~isempty(d.progress) && numel(grey) > d.maxPixels
      fprintf(stderr, '%s: resolution %d of %d (faces of %.0f pixels)\n', d.progress, iR, ...
              numel(factors), sizes(iR));
    end
    level = resize_image(grey, factors(iR));
    sum1 = response_maps({level}, bank, p);
    max1 = pool_maps(sum1, p.numOrient, p.alongSpan, p.oriSpan, p.subsample);
    sum2(:, iR) = vx_MatchScore(p.numOrient, max1(:, 1), records, 1, 0);
  end

  % 3. Scores made comparable across resolutions: the best background score
  % at a resolution grows with its number of anchors, by about
  % d.windowPenalty per e-fold (measured on face-free photos,
  % window_penalty.m), so each anchor's score loses that much. Only anchors
  % whose own score reaches d.scoreThreshold compete; then the detections
  % over all copies and resolutions, and of those the ones whose score
  % reaches d.threshold.
  anchors = zeros(1, numel(factors));
  penalties = zeros(1, numel(factors), 'single');
  for iR = 1:numel(factors)
    anchors(iR) = numel(sum2{1, iR});
    penalties(iR) = d.windowPenalty * log(anchors(iR));
  end
  % Shortcut: with d.scoreThreshold <= d.threshold and no negative penalty,
  % an anchor below d.scoreThreshold scores below d.threshold even when it
  % is not set to -Inf. It can then win no reference cell from a score that
  % reaches d.threshold, and it could only make detections below
  % d.threshold, which vx_MatchPeaks finds after all the others (best first)
  % and which are dropped. So vx_MatchPeaks is told to stop at d.threshold
  % and the anchors are left as they are: the same detections, without the
  % masking and the search below the threshold. Likewise a resolution whose
  % best score, lowered, stays below d.threshold holds no anchor that
  % counts: its maps become one map of -Inf, and with no resolution left
  % there is no detection to look for. (With d.threshold at most 1000, the
  % anchors left in or taken out print nothing in vx_MatchPeaks either.)
  stopEarly = d.scoreThreshold <= d.threshold && d.threshold <= 1000 && all(penalties >= 0);
  bestScores = zeros(1, numel(factors));
  mapBest = zeros(numel(records), 1, 'single');
  counted = false;
  dropped = false(1, numel(factors));
  for iR = 1:numel(factors)
    for t = 1:numel(records)
      mapBest(t) = max(sum2{t, iR}(:));
    end
    bestScores(iR) = max(mapBest);
    if stopEarly && double(max(mapBest) - penalties(iR)) < d.threshold
      dropped(iR) = true;
      continue;
    end
    counted = true;
    for t = 1:numel(records)
      raw = sum2{t, iR};
      sum2{t, iR} = raw - penalties(iR);
      if ~stopEarly
        sum2{t, iR}(raw < d.scoreThreshold) = -Inf;
      end
    end
  end
  % The dropped resolutions' maps of -Inf are made only for vx_MatchPeaks.
  for iR = find(dropped & counted)
    sum2(:, iR) = {-Inf(size(sum2{1, iR}), 'single')};
  end
  if ~stopEarly
    detections = double(vx_MatchPeaks(sum2, d.suppressRadius, -realmax('single')));
  elseif counted
    detections = double(vx_MatchPeaks(sum2, d.suppressRadius, d.threshold));
  else
    detections = zeros(5, 0);
  end
  keep = detections(5, :) >= d.threshold;
  detections = detections(:, keep);

  % 4. The verification stage: each detection's frame, cut out of its
  % resolution, is scored by verifier_features and the weights of
  % read_verifier, and a detection whose verifier score v is below
  % d.verifyFloor loses d.verifyWeight * (d.verifyFloor - v). Scores only
  % fall, so the detections that reach d.threshold are among those found.
  scores = detections(5, :)';
  verifierScores = NaN(size(scores));
  if d.verifyWeight ~= 0 && ~isempty(scores)
    verifier = read_verifier(template.record);
    features = detection_features(grey, detections([1 2], :)', factors(detections(3, :) + 1), ...
                                  warps(detections(4, :) + 1, 1), warps(detections(4, :) + 1, 2), ...
                                  template.record, frame, bank, p);
    verifierScores = verifier_scores(features, verifier);
    scores = scores + d.verifyWeight * min(verifierScores - d.verifyFloor, 0);
    keep = scores >= d.threshold;
    detections = detections(:, keep);
    scores = reshape(scores(keep), [], 1);
    verifierScores = reshape(verifierScores(keep), [], 1);
  end

  % 5. Boxes in the photo (the frame on each anchor, calibrated), clipped to
  % it; a box over one grey value only (a flat part of the photo) is no face.
  factorOf = reshape(factors(detections(3, :) + 1), [], 1);
  stretchOf = reshape(warps(detections(4, :) + 1, 2), [], 1);
  boxes = detection_box(detections(1, :), detections(2, :), factorOf, stretchOf, frame, p.subsample);
  boxes = clip_boxes(calibrated_boxes(boxes, d.boxScale, d.boxShift), size(grey, 1), size(grey, 2));
  flat = false(size(boxes, 1), 1);
  for i = 1:size(boxes, 1)
    inside = grey(floor(boxes(i, 1)) + 1:ceil(boxes(i, 2)), floor(boxes(i, 3)) + 1:ceil(boxes(i, 4)));
    flat(i) = isempty(inside) || max(inside(:)) == min(inside(:));
  end
  % Best first; equal scores by the box's top, then left edge, then
  % resolution, then copy, so that the order never rests on rounding.
  keys = sortrows([-scores, boxes(:, [1 3]), detections([3 4], :)', ...
                   (1:size(detections, 2))'], 1:5);
  order = keys(~flat(keys(:, 6)), 6);
  if d.top > 0
    order = order(1:min(d.top, numel(order)));
  end
  detections = detections(:, order);
  boxes = boxes(order, :);
  scores = reshape(scores(order), [], 1);
  verifierScores = reshape(verifierScores(order), [], 1);

  found.resolution = detections(3, :)' + 1;
  found.anchor = detections([1 2], :)';
  found.copy = detections(4, :)' + 1;
  found.factor = reshape(factors(found.resolution), [], 1);
  found.rotation = reshape(warps(found.copy, 1), [], 1);
  found.stretch = reshape(warps(found.copy, 2), [], 1);
  found.boxes = boxes;
  found.scores = scores;
  found.templateScores = detections(5, :)' + double(reshape(penalties(found.resolution), [], 1));
  found.verifierScores = verifierScores;
  found.sizes = sizes;
  found.anchors = anchors;
  found.bestScores = bestScores;
  found.factors = factors;
  found.seconds = toc(started);
end

function bank = filter_bank(p)
% The filters of the template's settings, kept from the last photo whose
% template had the same ones: making them took 1.7 ms of each search.
  persistent kept made
  wanted = [p.numOrient, p.halfWidth, p.wavelength, p.sigma];
  if isempty(kept) || ~isequal(made, wanted)
    kept = oriented_filters(p.numOrient, p.halfWidth, p.wavelength, p.sigma);
    made = wanted;
  end
  bank = kept;
end

function boxes = clip_boxes(boxes, height, width)
% Boxes [top bottom left right] cut to the photo's edges, [0, height] x [0, width].
  boxes(:, 1:2) = min(max(boxes(:, 1:2), 0), height);
  boxes(:, 3:4) = min(max(boxes(:, 3:4), 0), width);
end

function found = no_detections(sizes, factors, started)
% The result for a photo without contrast: the search's sizes, no detections.
  found.sizes = sizes;
  found.factors = factors;
  found.anchors = zeros(1, numel(found.factors));
  found.bestScores = -Inf(1, numel(found.factors));
  found.anchor = zeros(0, 2);
  [found.resolution, found.copy, found.factor, found.rotation, found.stretch, ...
   found.scores, found.templateScores, found.verifierScores] = deal(zeros(0, 1));
  found.boxes = zeros(0, 4);
  found.seconds = toc(started);
end

function grey = to_grey(image)
% A grey image of doubles in [0, 1], a band of columns of at most 2^19
% pixels at a time: each operation on a whole large photo made an array of
% new memory, faulted in page by page (3000 x 2000: 0.11-0.12 s against
% 0.04 s in bands); every pixel gets the same operations either way.
  height = size(image, 1);
  width = size(image, 2);
  grey = zeros(height, width);
  band = max(1, floor(2 ^ 19 / max(height, 1)));
  for first = 1:band:width
    cols = first:min(first + band - 1, width);
    part = image(:, cols, :);
    if isinteger(part)
      part = double(part) / double(intmax(class(part)));
    else
      part = double(part);
    end
    if size(image, 3) >= 3
      grey(:, cols) = 0.2989 * part(:, :, 1) + 0.5870 * part(:, :, 2) + 0.1140 * part(:, :, 3);
    else
      grey(:, cols) = part(:, :, 1);
    end
  end
end
