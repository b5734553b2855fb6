## The face demo end to end on the real images: the learned template
## separates held-out faces from non-faces, and finds the astronaut's face.

%!test
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'apps', 'faces', 'host'));
%! folder = tempname();
%! out = evalc('figures = face_demo(folder);');
%! ## Elements learned from all 100 faces.
%! assert(figures.count >= 5 && figures.count <= 20, out);
%! ## ROC area of the template learned from faces 1, 3, ..., 99 (with the
%! ## background of non-faces 1-50), scored at the frame's centre on faces
%! ## 2, 4, ..., 100 against non-faces 51-100: no scored image was learned from.
%! assert(figures.rocArea >= 0.9, out);
%! ## The best detection over all copies and resolutions against the face box.
%! ## The box (astronaut_face_box) is the 25 x 25 training frame placed on this
%! ## face: eye and mouth centres marked by hand on the photograph, (101, 202),
%! ## (101, 246), (142, 224), matched by least squares in scale and shift to
%! ## the same points on the mean training face, (8.95, 6.72), (8.65, 15.84),
%! ## (18.27, 11.45); about rows 62-176, columns 174-288.
%! assert(figures.truth, [62.27 175.51 174.41 287.66], 0.01);
%! assert(figures.iou >= 0.5, out);
%! ## The pictures are written and the figures printed.
%! names = struct2cell(figures.pictures);
%! for k = 1:numel(names)
%!   info = imfinfo(names{k});
%!   assert(info.Width > 0 && info.Height > 0);
%!   delete(names{k});
%! end
%! rmdir(folder);
%! assert(!isempty(strfind(out, sprintf('ROC area, held-out faces against non-faces: %.4f', figures.rocArea))));
%! assert(!isempty(strfind(out, sprintf('intersection over union %.2f', figures.iou))));
