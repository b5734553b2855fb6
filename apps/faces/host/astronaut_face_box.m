function box = astronaut_face_box()
% ASTRONAUT_FACE_BOX  The face's box in astronaut.png, as [top bottom left right].
%
% Coordinates are those where pixel k (1-based) covers [k - 1, k]. The box
% is the frame that the training images give a face, placed on this one:
% the centres of the two eyes and of the mouth were marked by hand on the
% photograph, at (row, col) = (101, 202), (101, 246) and (142, 224), 1-based;
% on the mean of the 100 training faces the same points lie at (8.95, 6.72),
% (8.65, 15.84) and (18.27, 11.45) (darkness-weighted centres of the eye and
% mouth regions). The scale and shift that carry the second set onto the
% first in the least-squares sense carry the 25 x 25 training frame onto
% the box: about rows 62 to 176 and columns 174 to 288, 113 pixels square.

  marked = [101 202; 101 246; 142 224];
  training = [8.95 6.72; 8.65 15.84; 18.27 11.45];
  a = bsxfun(@minus, marked, mean(marked, 1));
  b = bsxfun(@minus, training, mean(training, 1));
  scale = sum(a(:) .* b(:)) / sum(b(:) .^ 2);
  shift = mean(marked, 1) - scale * mean(training, 1);
  % Frame edges 0.5 and 25.5 in the training images' 1-based pixel
  % positions; a 1-based position x is the coordinate x - 0.5.
  box = [scale * [0.5 25.5] + shift(1), scale * [0.5 25.5] + shift(2)] - 0.5;
end
