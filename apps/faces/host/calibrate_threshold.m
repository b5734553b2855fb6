function [threshold, scores] = calibrate_threshold(files, template, perPhotos)
% CALIBRATE_THRESHOLD  The detect command's threshold, from photos without faces.
%
%   [threshold, scores] = calibrate_threshold(files, template, perPhotos)
%
% files is a cell of photos without human faces: file names, or grey images
% given as arrays. Each is searched with every detection kept (no threshold,
% no limit); scores{i} holds photo i's scores. threshold is the lowest tenth
% that at most one detection in perPhotos photos reaches: over n photos, at
% most floor(n / perPhotos) of all their detections score it or more. It
% prints each photo's best score and number of detections at or above the
% threshold, best photo first, then the threshold.

  n = numel(files);
  scores = cell(1, n);
  names = cell(1, n);
  for i = 1:n
    if ischar(files{i})
      [rgb, grey] = read_photo(files{i});
      [ignored, name, ext] = fileparts(files{i});
      names{i} = [name ext];
    else
      grey = files{i};
      names{i} = sprintf('image %d', i);
    end
    found = detect_faces(grey, template, struct('top', 0, 'threshold', -Inf));
    scores{i} = found.scores;
  end
  every = sort(vertcat(scores{:}, -Inf), 'descend');
  allowed = floor(n / perPhotos);
  threshold = ceil(every(allowed + 1) * 10) / 10;
  best = cellfun(@(s) max([s; -Inf]), scores);
  [ignored, order] = sort(best, 'descend');
  for i = order
    fprintf('  %-24s best %7.3f, %d at or above %.1f\n', names{i}, best(i), ...
            sum(scores{i} >= threshold), threshold);
  end
  fprintf(['%d photos, %d detections; at most %d of them (one in %d photos) may reach the ' ...
           'threshold: %.1f (the %s highest score is %.3f)\n'], n, numel(every) - 1, allowed, ...
          perPhotos, threshold, ordinal(allowed + 1), every(allowed + 1));
end

function text = ordinal(k)
  suffixes = {'th', 'st', 'nd', 'rd'};
  if mod(k, 100) >= 11 && mod(k, 100) <= 13 || mod(k, 10) > 3
    text = sprintf('%dth', k);
  else
    text = sprintf('%d%s', k, suffixes{mod(k, 10) + 1});
  end
end
