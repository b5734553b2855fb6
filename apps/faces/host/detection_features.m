function features = detection_features(grey, anchors, factors, rotations, stretches, record, frame, bank, p)
% DETECTION_FEATURES  verifier_features of each detection's frame in a photo.
%
%   features = detection_features(grey, anchors, factors, rotations, stretches, record, frame, bank, p)
%
% Detection i has its SUM2 anchor anchors(i, :) (0-based row and column of
% its resolution's grid), its resolution's factor factors(i) and its copy's
% rotation and stretch. The photo is resized once per factor (resize_image,
% as the search resized it); the frame's grey patch is cut at the anchor
% through the copy's stretch and turn (vx_PatchCut, pixels outside the
% photo 0) and handed to verifier_features. One row per detection.

  n = numel(factors);
  features = zeros(n, 0);
  if n == 0
    return;
  end
  features = [];
  s = p.subsample;
  for factor = unique(factors(:))'
    level = single(resize_image(grey, factor));
    for i = find(factors(:) == factor)'
      [rowTable, colTable] = frame_tables(frame, rotations(i), stretches(i), p.numOrient, s);
      anchor = (anchors(i, :) + 1) * s - 1;
      patch = vx_PatchCut({level}, anchor(1), anchor(2), 0, 0, 0, rowTable, colTable, 1, 1, ...
                          frame.height, frame.width);
      features(i, :) = verifier_features(patch{1}, record, frame, bank, p);
    end
  end
end
