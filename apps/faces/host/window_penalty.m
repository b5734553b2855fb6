function [penalty, offset] = window_penalty(files, template)
% WINDOW_PENALTY  How the best background score grows with a resolution's anchors.
%
%   [penalty, offset] = window_penalty()
%   [penalty, offset] = window_penalty(files, template)
%
% files is a cell of photos without human faces (by default the 12 that
% tools/fetch_data.sh fetches: a cat, a cup, a rocket, a motorcycle, bricks,
% grass, gravel, coins, text, a page, stars, tissue); template what
% learn_face_template saves (by default it is learned). Each photo is searched as detect_faces searches
% (every size, copy and anchor); at each resolution the best template score
% over all its anchors is a background's best by chance. The least-squares
% line best = offset + penalty * log(anchors) over all photos and
% resolutions gives the penalty that detect_settings keeps as windowPenalty:
% more anchors, a higher best score, by penalty per e-fold. It prints the
% fit and its residual spread.

  if nargin < 1 || isempty(files)
    names = {'chelsea.png', 'coffee.png', 'rocket.jpg', 'motorcycle_left.png', 'brick.png', ...
             'grass.png', 'gravel.png', 'coins.png', 'text.png', 'page.png', ...
             'hubble_deep_field.jpg', 'ihc.png'};
    files = fullfile(vx_data_folder(), names);
  end
  if nargin < 2
    model = learn_face_template();
    template = struct('record', model.record, 'frame', model.frame, 'settings', model.settings);
  end
  best = [];
  anchors = [];
  for i = 1:numel(files)
    [rgb, grey] = read_photo(files{i});
    found = detect_faces(grey, template, struct('top', 1, 'windowPenalty', 0));
    best = [best; found.bestScores(:)];
    anchors = [anchors; found.anchors(:)];
  end
  fit = [ones(numel(anchors), 1), log(anchors)] \ best;
  offset = fit(1);
  penalty = fit(2);
  spread = std(best - fit(1) - fit(2) * log(anchors));
  fprintf('best background score = %.3f + %.3f log(anchors) over %d photos, %d resolutions (residual spread %.2f)\n', ...
          offset, penalty, numel(files), numel(best), spread);
end
