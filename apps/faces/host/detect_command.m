function failed = detect_command(listFile, options)
% DETECT_COMMAND  The body of apps/faces/detect.sh: detect_faces on each photo.
%
%   failed = detect_command(listFile, options)
%
% listFile names a text file with one photo per line, four fields split by
% tabs: the photo's file name, its name in the lines (FILE below, the name
% the user gave), the picture to write ('' for none) and the file its lines
% go to. options has top, template (the template's file, which
% learn_face_template saves) and may have threshold (without it,
% detect_settings' own).
%
% For each photo, its lines: a line '# FILE: N detections in T s' and then,
% best first, one line per detection, 'top bottom left right score': the box
% covers rows top..bottom-1 and columns left..right-1, 0-based pixel edges
% (rounded), of the upright photo. At most top detections (0: every one
% that reaches the threshold). A photo that cannot be read or searched, or
% whose picture cannot be written, gets the one line '# FILE: error:
% REASON' instead, also on stderr, and the next photo goes on. The lines are
% written to the photo's file under a temporary name first and then
% renamed, so that the file appears whole or not at all. failed is the
% number of photos with an error line. Progress goes to stderr: a line as
% each photo starts, and one per resolution for photos of more than
% detect_settings' maxPixels.

  loaded = load(options.template);
  template = loaded.template;
  settings = struct('top', options.top);
  if isfield(options, 'threshold')
    settings.threshold = options.threshold;
  end
  photos = read_list(listFile);
  failed = 0;
  for i = 1:size(photos, 1)
    [image, label, pictureFile, outputFile] = photos{i, :};
    fprintf(stderr, 'searching %s\n', label);
    try
      [rgb, grey] = read_photo(image);
      settings.progress = label;
      found = detect_faces(grey, template, settings);
      lines = sprintf('# %s: %d detections in %.2f s\n', label, numel(found.scores), found.seconds);
      if ~isempty(found.scores)
        lines = [lines, sprintf('%d %d %d %d %.3f\n', [round(found.boxes), found.scores]')];
      end
      if ~isempty(pictureFile)
        write_picture(detection_picture(rgb, found), pictureFile);
      end
    catch failure
      reason = strtrim(strsplit(failure.message, "\n"){1});
      lines = sprintf('# %s: error: %s\n', label, reason);
      fputs(stderr, lines);
      failed = failed + 1;
    end
    write_text(outputFile, lines);
  end
end

function photos = read_list(listFile)
% The list's lines as rows of {image, label, picture, output}.
  text = fileread(listFile);
  lines = strsplit(text, "\n");
  lines = lines(~cellfun(@isempty, lines));
  photos = cell(numel(lines), 4);
  for i = 1:numel(lines)
    fields = strsplit(lines{i}, "\t", 'CollapseDelimiters', false);
    if numel(fields) ~= 4
      error('detect_command: line %d of %s has %d fields, not 4', i, listFile, numel(fields));
    end
    photos(i, :) = fields;
  end
end

function write_picture(picture, file)
  try
    imwrite(picture, file);
  catch failure
    error('cannot write the picture %s: %s', file, strtrim(strsplit(failure.message, "\n"){1}));
  end
end

function write_text(file, text)
% The text into the file, under a temporary name first, so that the file
% appears whole or not at all.
  partial = [file '.part'];
  fid = fopen(partial, 'w');
  if fid < 0
    error('detect_command: cannot write %s', partial);
  end
  fputs(fid, text);
  fclose(fid);
  [ok, message] = rename(partial, file);
  if ok ~= 0
    error('detect_command: cannot rename %s: %s', partial, message);
  end
end

function picture = detection_picture(rgb, found)
% The photo with the detections drawn, the best in green with thick lines,
% the next four in yellow, the rest in thin red lines, worst first so that
% the better ones lie on top: all boxes in one go, where they cross the
% later box's colour wins (paint_pixels). Each box carries a label with its
% rank and score, in its colour, over its top left corner (inside the box
% when there is no room above), and a legend goes under the photo.
  thickness = max(2, round(min(size(rgb, 1), size(rgb, 2)) / 200));
  scale = max(1, round(min(size(rgb, 1), size(rgb, 2)) / 250));
  n = numel(found.scores);
  colours = zeros(n, 3);
  [rows, cols, paints] = deal(cell(n, 1));
  for i = n:-1:1
    if i == 1
      [colours(i, :), width] = deal([0 1 0], 2 * thickness);
    elseif i <= 5
      [colours(i, :), width] = deal([1 1 0], thickness);
    else
      [colours(i, :), width] = deal([1 0 0], 1);
    end
    [rows{i}, cols{i}] = box_pixels(found.boxes(i, :), width);
    paints{i} = repmat(colours(i, :), numel(rows{i}), 1);
  end
  picture = rgb;
  if n > 0
    order = n:-1:1;
    picture = paint_pixels(rgb, vertcat(rows{order}), vertcat(cols{order}), vertcat(paints{order}));
  end
  for i = n:-1:1
    picture = box_label(picture, sprintf('%d %.1f', i, found.scores(i)), found.boxes(i, :), ...
                        colours(i, :), scale);
  end
  picture = picture_legend(picture, {[0 1 0], 'BEST'; [1 1 0], 'NEXT 4'; [1 0 0], 'OTHERS'; ...
                                     [1 1 1], 'RANK SCORE'}, max(2, scale));
end

function picture = box_label(picture, text, box, colour, scale)
% The text in black on a patch of the box's colour at the box's top left
% corner: above the box when there is room, else inside it; cut at the
% photo's edges.
  ink = text_pixels(text, scale);
  ink = [false(size(ink, 1), scale), ink, false(size(ink, 1), scale)];
  ink = [false(scale, size(ink, 2)); ink; false(scale, size(ink, 2))];
  top = round(box(1)) - size(ink, 1);
  if top < 0
    top = round(box(1));
  end
  left = max(0, round(box(3)));
  rows = top + (1:size(ink, 1));
  cols = left + (1:size(ink, 2));
  keepRows = rows >= 1 & rows <= size(picture, 1);
  keepCols = cols >= 1 & cols <= size(picture, 2);
  ink = ink(keepRows, keepCols);
  patch = zeros([size(ink), 3]);
  for c = 1:3
    patch(:, :, c) = colour(c) * ~ink;
  end
  picture(rows(keepRows), cols(keepCols), :) = patch;
end
