## detect_faces on the real images: the astronaut's face at its own size, the
## same face enlarged into a close-up portrait (outside the face demo's size
## range), and the size of the search.

%!shared template, grey, truth
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'examples'));
%! model = learn_face_template();
%! template = struct('record', model.record, 'frame', model.frame, 'settings', model.settings);
%! [rgb, grey] = read_photo(fullfile(vx_data_folder(), 'astronaut.png'));
%! truth = astronaut_face_box();

%!test
%! found = detect_faces(grey, template, struct('top', 0));
%! assert(box_iou(found.boxes(1, :), truth) >= 0.5);
%! assert(all(diff(found.scores) <= 0));
%! ## Only anchors whose own score passes the threshold compete; each loses
%! ## the penalty of its resolution's anchor count, and without the penalty
%! ## the scores are the template's own.
%! assert(all(found.templateScores >= 0));
%! penalty = detect_settings().windowPenalty * log(found.anchors(found.resolution));
%! assert(found.scores, found.templateScores - penalty(:), 1e-4);
%! assert(all(found.bestScores(found.resolution)(:) >= found.templateScores - 1e-4));
%! plain = detect_faces(grey, template, struct('top', 0, 'windowPenalty', 0));
%! assert(plain.scores, plain.templateScores);
%! assert(max(plain.scores), max(plain.bestScores), 1e-4);
%! ## Face sizes from the 25-pixel frame up to the shorter side, coarsest first.
%! assert(found.sizes([1 end]), [512 25], 1e-9);
%! assert(found.factors(end), 1, 1e-12);
%! ## Each box is the frame scaled by its copy's stretch, its resolution
%! ## and the box scale, its centre moved down by the box shift.
%! d = detect_settings();
%! heights = found.boxes(:, 2) - found.boxes(:, 1);
%! assert(heights, 25 * d.boxScale * found.stretch ./ found.factor, 1e-6);
%! frames = detect_faces(grey, template, struct('top', 0, 'boxScale', 1, 'boxShift', 0));
%! assert(frames.scores, found.scores);
%! assert(frames.boxes(:, 2) - frames.boxes(:, 1), 25 * found.stretch ./ found.factor, 1e-6);
%! assert(mean(found.boxes(:, 1:2), 2), mean(frames.boxes(:, 1:2), 2) + d.boxShift * heights / d.boxScale, 1e-6);
%! assert(mean(found.boxes(:, 3:4), 2), mean(frames.boxes(:, 3:4), 2), 1e-6);
%! few = detect_faces(grey, template, struct('top', 3));
%! assert(few.boxes, found.boxes(1:3, :), 1e-12);

%!test
%! ## A close-up: rows 31-230 and columns 131-330 enlarged 2.4 times, so the
%! ## face is about 270 of 480 pixels high.
%! rows = 31:230;
%! cols = 131:330;
%! portrait = resize_image(grey(rows, cols), 2.4);
%! found = detect_faces(portrait, template, struct('top', 1));
%! moved = (truth - [30 30 130 130]) * 2.4;
%! assert(box_iou(found.boxes(1, :), moved) >= 0.5);

%!error <smaller than the template's frame> detect_faces(zeros(20, 40), template)
