function score_detections(root, detectionsFile, scale)
% SCORE_DETECTIONS  A detector's lines scored with the face benchmark's own rule.
%
%   score_detections(root, detectionsFile, scale)
%
% detectionsFile holds '# NAME: N detections in T s' blocks and 'top bottom
% left right score' lines, as apps/faces/detect.sh prints them, of a photo
% enlarged scale times. Boxes are taken back to the photo, then mapped onto
% the benchmark's frame by the size factor (about the box's centre) and
% the downward shift (a part of the box's height) that do best on half 1:
% most faces at rank 1, then the highest average precision. Prints the
% mapping and evaluate_benchmark's figures on both halves.

  addpath(fullfile(root, 'apps', 'faces', 'host'));
  list = fullfile(root, 'apps', 'faces', 'face_benchmark.txt');
  [status, folder] = system(sprintf('bash "%s/apps/faces/fetch_benchmark.sh"', root));
  folder = strtrim(folder);
  [heads, boxes, scores] = read_lines(detectionsFile);
  boxes = boxes / scale;
  mapped = [tempname() '.txt'];
  best = [-1 -1 1 0];
  for factor = 0.8:0.02:1.6
    for shift = -0.2:0.02:0.3
      write_lines(mapped, heads, calibrated_boxes(boxes, factor, shift), scores);
      evalc('figures = evaluate_benchmark(list, mapped, folder, 1);');
      if figures(1).rank1 > best(1) || ...
         (figures(1).rank1 == best(1) && figures(1).averagePrecision > best(2))
        best = [figures(1).rank1, figures(1).averagePrecision, factor, shift];
      end
    end
  end
  fprintf('box mapped onto the frame: size factor %.2f, shift %.2f of its height (fitted on half 1)\n', ...
          best(3), best(4));
  write_lines(mapped, heads, calibrated_boxes(boxes, best(3), best(4)), scores);
  evaluate_benchmark(list, mapped, folder, [1 2]);
  delete(mapped);
end

function [heads, boxes, scores] = read_lines(file)
% heads{i} is block i's header line and the number of detection lines after it.
  lines = strsplit(fileread(file), "\n");
  heads = {};
  boxes = zeros(0, 4);
  scores = zeros(0, 1);
  for i = 1:numel(lines)
    if strncmp(lines{i}, '#', 1)
      heads(end + 1, :) = {lines{i}, 0};
    elseif ~isempty(regexp(lines{i}, '^-?\d', 'once'))
      v = sscanf(lines{i}, '%f')';
      boxes(end + 1, :) = v(1:4);
      scores(end + 1, 1) = v(5);
      heads{end, 2} = heads{end, 2} + 1;
    end
  end
end

function write_lines(file, heads, boxes, scores)
  fid = fopen(file, 'w');
  at = 0;
  for i = 1:size(heads, 1)
    fprintf(fid, '%s\n', heads{i, 1});
    rows = at + (1:heads{i, 2});
    if ~isempty(rows)   % an empty fprintf still prints the format's spaces
      fprintf(fid, '%.2f %.2f %.2f %.2f %.3f\n', [boxes(rows, :), scores(rows)]');
    end
    at = at + heads{i, 2};
  end
  fclose(fid);
end
