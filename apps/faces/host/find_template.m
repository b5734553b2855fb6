function found = find_template(grey, record, frame, bank, p)
% FIND_TEMPLATE  The detection road: find a learned template in a grey image.
%
%   found = find_template(grey, record, frame, bank, p)
%
% record is the TemplateRecord (template_record) of a template learned on
% training frames of frame.height x frame.width pixels with its anchor on
% MAX1 cell (frame.anchorRow, frame.anchorCol). The image is searched at
% several resolutions, coarse to fine, so that the template matches objects
% between p.sizeRange(1) and p.sizeRange(2) times the image's height, with
% a family of rotated and scaled copies of the template (template_family).
%
% found holds the best detection: box = [top bottom left right] in the
% image, in coordinates where pixel k covers [k - 1, k]; score; the
% resolution's factor and the copy's rotation and stretch; elements, the
% copy's elements placed in the image; and the instance's patches cut
% out of that resolution's grey image and SUM1 maps (grey, sum1).

  numOrient = bank.numOrient;
  [records, warps] = template_family(record, numOrient, p.rotations, p.stretches);
  nT = numel(records);

  % Resolutions, coarse to fine: vx_MatchPeaks collapses every resolution
  % onto the last one's grid, so the finest comes last.
  logSizes = linspace(log2(p.sizeRange(2)), log2(p.sizeRange(1)), p.numResolutions);
  factors = frame.height ./ (2 .^ logSizes * size(grey, 1));

  % SUM2 maps of every copy at every resolution: one row per copy, one
  % column per resolution, as vx_MatchPeaks takes them.
  sum2 = cell(nT, numel(factors));
  levels = cell(1, numel(factors));
  for iR = 1:numel(factors)
    levels{iR}.image = resize_image(grey, factors(iR));
    levels{iR}.sum1 = response_maps({levels{iR}.image}, bank, p);
    max1 = pool_maps(levels{iR}.sum1, numOrient, p.alongSpan, p.oriSpan, p.subsample);
    sum2(:, iR) = vx_MatchScore(numOrient, max1(:, 1), records, 1, 0);
  end

  % The detections over all copies and resolutions; the first is the best.
  detections = vx_MatchPeaks(sum2, p.suppressRadius, p.scoreThreshold);
  if isempty(detections)
    error('find_template: no anchor scores %g or more', p.scoreThreshold);
  end
  l = detections(1, 1);
  k = detections(2, 1);
  iR = detections(3, 1) + 1;
  t = detections(4, 1) + 1;
  found.detections = detections;
  found.score = detections(5, 1);
  found.factor = factors(iR);
  found.resolution = iR;
  found.template = t;
  found.rotation = warps(t, 1);
  found.stretch = warps(t, 2);

  % Where the training frame lies, in the image (detection_box).
  s = p.subsample;
  found.box = detection_box(l, k, found.factor, found.stretch, frame, s);

  % The copy's elements at their places in the image (0-based pixels of
  % that resolution, then taken back to the image).
  rec = records{t};
  found.elements.row = ((l + 1 + double(rec.selectedRow)) * s - 0.5) / found.factor;
  found.elements.col = ((k + 1 + double(rec.selectedCol)) * s - 0.5) / found.factor;
  found.elements.ori = double(rec.selectedOri);

  % vx_BestMatch over the family at the detection's resolution: every copy
  % is compared with every other, within a window of a tenth of the
  % template's size; its detections are where a copy wins at its own anchor.
  neighbours = cell(1, nT);
  for u = 1:nT
    neighbours{u} = int32(0:nT - 1);
  end
  sizeTemplates = int32(round(frame.height / s * warps(:, 2)));
  [max2, argShift, argTemplate, shiftTable, best] = ...
      vx_BestMatch(neighbours, sum2(:, iR), 0.1, sizeTemplates, 1);
  found.bestMatch = zeros(4, 0);
  if ~isempty(best)
    [ignored, top] = max(best(4, :));
    found.bestMatch = best(:, top);
  end

  % The instance's maps, cut by vx_PatchCut through the copy's own frame:
  % patch pixel (a, b) of the frame reads the pixel its offset from the
  % anchor reaches after the copy's stretch and turn, and patch orientation
  % o reads orientation o + rotation.
  [rowTable, colTable] = frame_tables(frame, found.rotation, found.stretch, numOrient, s);
  anchor = ([l k] + 1) * s - 1;
  level = levels{iR};
  found.sum1 = vx_PatchCut(level.sum1, anchor(1), anchor(2), found.rotation, 0, 0, ...
                           rowTable, colTable, numOrient, 1, frame.height, frame.width);
  patch = vx_PatchCut({single(level.image)}, anchor(1), anchor(2), 0, 0, 0, ...
                      rowTable, colTable, 1, 1, frame.height, frame.width);
  found.grey = patch{1};
end
