function detect_command(images, top, pictureFolder, templateFile, outputFiles)
% DETECT_COMMAND  The body of tools/detect.sh: detect_faces on each photo.
%
%   detect_command(images, top, pictureFolder, templateFile)
%   detect_command(images, top, pictureFolder, templateFile, outputFiles)
%
% images is a cell of file names. For each, a line '# FILE: N detections
% in T s' and then, best first, one line per detection, 'top bottom left
% right score': the box covers rows top..bottom-1 and columns
% left..right-1, 0-based pixel edges (rounded). At most top detections
% (0: every one above the threshold). A picture of the photo with its
% detections goes to pictureFolder, or beside the photo when that is empty.
% The template is read from templateFile; when the file is missing it is
% learned first (learn_face_template) and saved there. With outputFiles (a
% cell, one file name per image), each image's lines go to its own file
% instead, written once the image is done, so that several processes can
% share the photos and the lines still be printed in the photos' order.

  if ~exist(templateFile, 'file')
    fprintf('# learning the template into %s\n', templateFile);
    learn_face_template(templateFile);
  end
  loaded = load(templateFile);
  template = loaded.template;
  for i = 1:numel(images)
    [rgb, grey] = read_photo(images{i});
    found = detect_faces(grey, template, struct('top', top));
    lines = [sprintf('# %s: %d detections in %.2f s\n', images{i}, numel(found.scores), found.seconds), ...
             sprintf('%d %d %d %d %.3f\n', [round(found.boxes), found.scores]')];
    if nargin >= 5
      write_text(outputFiles{i}, lines);
    else
      fputs(stdout, lines);
    end
    [folder, name] = fileparts(images{i});
    if ~isempty(pictureFolder)
      folder = pictureFolder;
    end
    imwrite(detection_picture(rgb, found), fullfile(folder, [name '_faces.png']));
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
% later box's colour wins (paint_pixels).
  thickness = max(2, round(min(size(rgb, 1), size(rgb, 2)) / 200));
  n = numel(found.scores);
  if n == 0
    picture = rgb;
    return;
  end
  [rows, cols, colours] = deal(cell(n, 1));
  for i = n:-1:1
    if i == 1
      [colour, width] = deal([0 1 0], 2 * thickness);
    elseif i <= 5
      [colour, width] = deal([1 1 0], thickness);
    else
      [colour, width] = deal([1 0 0], 1);
    end
    [rows{i}, cols{i}] = box_pixels(found.boxes(i, :), width);
    colours{i} = repmat(colour, numel(rows{i}), 1);
  end
  order = n:-1:1;
  picture = paint_pixels(rgb, vertcat(rows{order}), vertcat(cols{order}), vertcat(colours{order}));
end
