## detect_faces on the real images: the astronaut's face at its own size, the
## same face enlarged into a close-up portrait (outside the face demo's size
## range), and the size of the search.

%!shared template, grey, truth
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'apps', 'faces', 'host'));
%! model = learn_face_template();
%! template = struct('record', model.record, 'frame', model.frame, 'settings', model.settings);
%! [rgb, grey] = read_photo(fullfile(vx_data_folder(), 'astronaut.png'));
%! truth = astronaut_face_box();

%!test
%! found = detect_faces(grey, template, struct('top', 0, 'threshold', 0));
%! assert(box_iou(found.boxes(1, :), truth) >= 0.5);
%! assert(all(diff(found.scores) <= 0));
%! ## Only anchors whose own score passes the threshold compete; each loses
%! ## the penalty of its resolution's anchor count and what the verification
%! ## stage takes off, and without both the scores are the template's own.
%! assert(all(found.templateScores >= 0));
%! d = detect_settings();
%! penalty = d.windowPenalty * log(found.anchors(found.resolution));
%! verified = d.verifyWeight * min(found.verifierScores - d.verifyFloor, 0);
%! assert(found.scores, found.templateScores - penalty(:) + verified, 1e-4);
%! assert(all(found.bestScores(found.resolution)(:) >= found.templateScores - 1e-4));
%! plain = detect_faces(grey, template, struct('top', 0, 'threshold', 0, 'windowPenalty', 0, 'verifyWeight', 0));
%! assert(plain.scores, plain.templateScores);
%! assert(max(plain.scores), max(plain.bestScores), 1e-4);
%! ## Face sizes from the 25-pixel frame up to the shorter side, coarsest first.
%! assert(found.sizes([1 end]), [512 25], 1e-9);
%! assert(found.factors(end), 1, 1e-12);
%! ## Each box is the frame scaled by its copy's stretch, its resolution and
%! ## the box scale, its centre moved down by the box shift, then clipped to
%! ## the photo.
%! ## (Without the verification stage, which leaves few detections here.)
%! frames = detect_faces(grey, template, struct('top', 0, 'threshold', 0, 'boxScale', 1, 'boxShift', 0));
%! assert(frames.scores, found.scores);
%! found = plain;
%! frames = detect_faces(grey, template, struct('top', 0, 'threshold', 0, 'windowPenalty', 0, ...
%!                                             'verifyWeight', 0, 'boxScale', 1, 'boxShift', 0));
%! inside = @(b) all(b > 0, 2) & b(:, 2) < 512 & b(:, 4) < 512;
%! inner = inside(found.boxes) & inside(frames.boxes);
%! assert(sum(inner) >= 10);
%! heights = found.boxes(inner, 2) - found.boxes(inner, 1);
%! assert(heights, 25 * d.boxScale * found.stretch(inner) ./ found.factor(inner), 1e-6);
%! assert(frames.boxes(inner, 2) - frames.boxes(inner, 1), 25 * found.stretch(inner) ./ found.factor(inner), 1e-6);
%! assert(mean(found.boxes(inner, 1:2), 2), mean(frames.boxes(inner, 1:2), 2) + d.boxShift * heights / d.boxScale, 1e-6);
%! assert(mean(found.boxes(inner, 3:4), 2), mean(frames.boxes(inner, 3:4), 2), 1e-6);
%! found = detect_faces(grey, template, struct('top', 0, 'threshold', 0));
%! few = detect_faces(grey, template, struct('top', 3, 'threshold', 0));
%! assert(few.boxes, found.boxes(1:3, :), 1e-12);
%! ## Every box inside the photo; the threshold drops the lower scores only.
%! assert(all(found.boxes(:) >= 0) && all(found.boxes(:, 2) <= 512) && all(found.boxes(:, 4) <= 512));
%! high = detect_faces(grey, template, struct('top', 0, 'threshold', 8));
%! assert(high.scores, found.scores(found.scores >= 8));
%! assert(isempty(detect_faces(grey, template, struct('threshold', max(found.scores) + 0.01)).scores));

%!test
%! ## The verification stage rescores the detections of the search without
%! ## it (the same anchors, resolutions and copies): each falls by
%! ## verifyWeight times its verifier score's shortfall below verifyFloor,
%! ## none rises, and those that fall below the threshold are dropped. A
%! ## template the weights were not learned for is refused, unless the stage
%! ## is off.
%! d = detect_settings();
%! on = detect_faces(grey, template, struct('top', 0, 'threshold', -Inf));
%! off = detect_faces(grey, template, struct('top', 0, 'threshold', -Inf, 'verifyWeight', 0));
%! assert(all(isnan(off.verifierScores)) && all(isfinite(on.verifierScores)));
%! [isIn, at] = ismember([on.anchor, on.resolution, on.copy], [off.anchor, off.resolution, off.copy], 'rows');
%! assert(all(isIn) && numel(on.scores) == numel(off.scores));
%! assert(on.scores, off.scores(at) + d.verifyWeight * min(on.verifierScores - d.verifyFloor, 0));
%! assert(any(on.verifierScores < d.verifyFloor) && any(on.verifierScores > d.verifyFloor));
%! passed = detect_faces(grey, template, struct('top', 0, 'threshold', 0));
%! assert(sort(passed.scores), sort(on.scores(on.scores >= 0)));
%! assert(sum(off.scores >= 0) > numel(passed.scores));
%! ## The astronaut's face keeps its score: the verifier passes it.
%! assert(box_iou(on.boxes(1, :), truth) >= 0.5 && on.scores(1) == off.scores(at(1)));
%! other = template;
%! other.record.selectedLambda(1) = 2 * other.record.selectedLambda(1);
%! refused = false;
%! try
%!   detect_faces(grey, other);
%! catch failure
%!   refused = ~isempty(strfind(failure.message, 'learned for another template'));
%! end
%! assert(refused);
%! assert(~isempty(detect_faces(grey, other, struct('threshold', 0, 'verifyWeight', 0)).scores));

%!test
%! ## With scoreThreshold <= threshold the search stops at the threshold and
%! ## leaves the anchors below scoreThreshold in; its detections are those
%! ## of the full search (threshold -Inf: the anchors set to -Inf, every
%! ## detection listed) that reach the threshold, bit for bit.
%! bits = @(x) typecast(double(x(:)), 'uint64');
%! for scoreThreshold = [0, 10]
%!   full = detect_faces(grey, template, struct('top', 0, 'threshold', -Inf, 'scoreThreshold', scoreThreshold));
%!   for threshold = unique([scoreThreshold, max(scoreThreshold, 8), max(full.scores) + [0, 1]])
%!     fast = detect_faces(grey, template, struct('top', 0, 'threshold', threshold, 'scoreThreshold', scoreThreshold));
%!     kept = full.scores >= threshold;
%!     assert(any(~kept));
%!     for name = {'boxes', 'scores', 'templateScores', 'resolution', 'copy', 'factor', 'rotation', 'stretch'}
%!       assert(isequal(size(fast.(name{1})), size(full.(name{1})(kept, :))), name{1});
%!       assert(isequal(bits(fast.(name{1})), bits(full.(name{1})(kept, :))), name{1});
%!     end
%!     assert(isequal(bits(fast.bestScores), bits(full.bestScores)) && isequal(fast.anchors, full.anchors));
%!   end
%! end

%!test
%! ## A close-up: rows 31-230 and columns 131-330 enlarged 2.4 times, so the
%! ## face is about 270 of 480 pixels high.
%! rows = 31:230;
%! cols = 131:330;
%! portrait = resize_image(grey(rows, cols), 2.4);
%! found = detect_faces(portrait, template, struct('top', 1, 'threshold', 0));
%! moved = (truth - [30 30 130 130]) * 2.4;
%! assert(box_iou(found.boxes(1, :), moved) >= 0.5);

%!test
%! ## No contrast: nothing. A flat half gives no box of one grey value, and
%! ## boxes of equal score come in the order of their top, then left edge.
%! assert(isempty(detect_faces(0.5 * ones(200, 300), template, struct('threshold', -Inf)).scores));
%! half = [zeros(160, 80), grey(101:260, 151:310), zeros(160, 80)];
%! found = detect_faces(half, template, struct('top', 0, 'threshold', -Inf));
%! for i = 1:numel(found.scores)
%!   b = found.boxes(i, :);
%!   inside = half(floor(b(1)) + 1:ceil(b(2)), floor(b(3)) + 1:ceil(b(4)));
%!   assert(max(inside(:)) > min(inside(:)));
%! end
%! keys = [-found.scores, found.boxes(:, [1 3]), found.resolution, found.copy];
%! assert(isequal(sortrows(keys), keys));
%! ## The same photo mirrored: equal scores keep the rule, not the scan order.
%! mirrored = detect_faces(half(:, end:-1:1), template, struct('top', 0, 'threshold', -Inf));
%! keys = [-mirrored.scores, mirrored.boxes(:, [1 3]), mirrored.resolution, mirrored.copy];
%! assert(isequal(sortrows(keys), keys));

%!test
%! ## A photo of more pixels than maxPixels is searched from a larger face,
%! ## the one that fills the frame with the photo resized to maxPixels.
%! found = detect_faces(grey, template, struct('top', 1, 'threshold', 0, 'maxPixels', 512 * 512 / 4));
%! assert(found.sizes([1 end]), [512 50], 1e-9);
%! assert(found.factors(end), 0.5, 1e-12);
%! assert(box_iou(found.boxes(1, :), truth) >= 0.5);

%!error <smaller than the template's frame> detect_faces(zeros(20, 40), template)
%!error <NaN or infinite> detect_faces([grey(1:100, 1:100), NaN(100, 1)], template)
%!error <NaN or infinite> detect_faces(Inf(30, 30), template)
