function figures = evaluate_benchmark(listFile, outputFile, folder, halves)
% EVALUATE_BENCHMARK  Figures of apps/faces/detect.sh's output against faces boxed by hand.
%
%   figures = evaluate_benchmark(listFile, outputFile, folder, halves)
%
% listFile is the benchmark's table (apps/faces/face_benchmark.txt), outputFile
% what apps/faces/detect.sh --top 0 printed for its photos in folder, halves the
% halves to report (1, 2 or [1 2]). Each face's box drawn by hand is taken
% to the training frame placed on it (face_frame_box); a detection hits the
% face when its intersection over union with that frame is at least 0.5.
%
% Detections are matched to faces one to one, greedily by score: each takes
% the face not yet taken that it overlaps most, if any. Per photo it prints
% the rank of each face: 1 + the number of detections before the one that
% took it which took no face (so with several faces, each can be at rank
% 1); '-' when none took it. Per half:
% the faces within the search's range (from the frame's 25 pixels, less the
% smallest copy's 0.9, up to the photo's shorter side) at rank 1 and in the
% top 5, the average precision over every detection printed (those that
% took no face are false),
% and the mean time per photo. figures(h) holds the numbers of half h.

  faces = read_list(listFile);
  runs = read_output(outputFile);
  for h = halves(:)'
    inHalf = find([faces.half] == h);
    photos = unique({faces(inHalf).photo}, 'stable');
    ranks = [];
    inRange = [];
    scores = [];
    hits = [];
    seconds = [];
    fprintf('half %d (%s):\n', h, half_name(h));
    for i = 1:numel(photos)
      mine = inHalf(strcmp({faces(inHalf).photo}, photos{i}));
      truth = face_frame_box(reshape([faces(mine).box], 4, [])');
      run = runs(strcmp({runs.photo}, photos{i}));
      if isempty(run)
        error('evaluate_benchmark: no detections of %s in %s', photos{i}, outputFile);
      end
      state = warning('off', 'all');   % colour profiles in some files draw warnings
      info = imfinfo(fullfile(folder, photos{i}));
      warning(state);
      shorter = min(info(1).Height, info(1).Width);
      heights = truth(:, 2) - truth(:, 1);
      [rank, isHit, bestIoU] = face_ranks(run.boxes, truth);
      ranks = [ranks; rank];
      inRange = [inRange; heights >= 25 * 0.9 & heights <= shorter];
      scores = [scores; run.scores];
      hits = [hits; isHit];
      seconds(end + 1) = run.seconds;
      text = sprintf(' %d', rank);
      text = strrep(text, ' Inf', ' -');
      fprintf('  %-24s ranks%s   (%d detections, %.1f s)\n', photos{i}, text, ...
              numel(run.scores), run.seconds);
      if strcmp(photos{i}, 'astronaut.png')
        fprintf('  %-24s first detection IoU %.2f with the face box\n', '', bestIoU(1));
      end
    end
    f.half = h;
    f.faces = numel(ranks);
    f.inRange = sum(inRange);
    f.rank1 = sum(ranks(inRange == 1) == 1);
    f.top5 = sum(ranks(inRange == 1) <= 5);
    f.averagePrecision = average_precision(scores, hits, numel(ranks));
    f.secondsPerPhoto = mean(seconds);
    f.ranks = ranks;
    figures(h) = f;
    fprintf(['  %d photos, %d faces (%d within range): rank 1: %d (%.0f%%), top 5: %d (%.0f%%),' ...
             ' average precision %.3f, %.1f s per photo\n'], numel(photos), f.faces, f.inRange, ...
            f.rank1, 100 * f.rank1 / f.inRange, f.top5, 100 * f.top5 / f.inRange, ...
            f.averagePrecision, f.secondsPerPhoto);
  end
end

function name = half_name(h)
  if h == 1
    name = 'settings chosen on it';
  else
    name = 'held back';
  end
end

function [rank, isHit, firstIoU] = face_ranks(boxes, truth)
% Detections matched to faces one to one, greedily by score (boxes come best
% first): each detection takes the face not yet taken that it overlaps most,
% if it hits one (IoU at least 0.5); isHit(d) when it took one. rank(f) is
% 1 + the number of detections before the one that took face f that took
% none (Inf when no detection took it); firstIoU(f), the IoU of the first
% detection with f.
  nF = size(truth, 1);
  nD = size(boxes, 1);
  iou = zeros(nD, nF);
  for d = 1:nD
    for f = 1:nF
      iou(d, f) = box_iou(boxes(d, :), truth(f, :));
    end
  end
  rank = Inf(nF, 1);
  isHit = false(nD, 1);
  misses = 0;
  for d = 1:nD
    fresh = find(iou(d, :)' >= 0.5 & isinf(rank));
    if isempty(fresh)
      misses = misses + 1;
      continue;
    end
    [ignored, best] = max(iou(d, fresh));
    rank(fresh(best)) = misses + 1;
    isHit(d) = true;
  end
  firstIoU = zeros(nF, 1);
  if nD > 0
    firstIoU = iou(1, :)';
  end
end

function ap = average_precision(scores, hits, numFaces)
% Area under the precision-recall curve of the detections ordered by score,
% with precision made non-increasing in recall.
  [ignored, order] = sort(scores, 'descend');
  hits = hits(order);
  tp = cumsum(hits(:));
  precision = tp ./ (1:numel(hits))';
  recall = tp / numFaces;
  for i = numel(precision) - 1:-1:1
    precision(i) = max(precision(i), precision(i + 1));
  end
  steps = diff([0; recall]);
  ap = sum(steps .* precision);
end

function faces = read_list(listFile)
  text = fileread(listFile);
  lines = strsplit(text, "\n");
  faces = struct('half', {}, 'photo', {}, 'box', {});
  for i = 1:numel(lines)
    line = strtrim(lines{i});
    if isempty(line) || line(1) == '#'
      continue;
    end
    words = strsplit(line, ' ');
    if strcmp(words{5}, '-')
      at = 6;
    else
      at = 9;
    end
    box = cellfun(@str2double, words(at:at + 3));
    faces(end + 1) = struct('half', str2double(words{1}), 'photo', words{2}, 'box', box);
  end
end

function runs = read_output(outputFile)
% The blocks '# FILE: N detections in T s' and their 'top bottom left right
% score' lines.
  lines = strsplit(fileread(outputFile), "\n");
  runs = struct('photo', {}, 'boxes', {}, 'scores', {}, 'seconds', {});
  for i = 1:numel(lines)
    line = lines{i};
    head = regexp(line, '^# (.*): \d+ detections? in ([0-9.]+) s$', 'tokens', 'once');
    if ~isempty(head)
      [ignored, name, ext] = fileparts(head{1});
      runs(end + 1) = struct('photo', [name ext], 'boxes', zeros(0, 4), 'scores', zeros(0, 1), ...
                             'seconds', str2double(head{2}));
    elseif ~isempty(runs) && ~isempty(regexp(line, '^-?\d', 'once'))
      v = sscanf(line, '%f')';
      runs(end).boxes(end + 1, :) = v(1:4);
      runs(end).scores(end + 1, 1) = v(5);
    end
  end
end
