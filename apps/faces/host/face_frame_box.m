function box = face_frame_box(marks)
% FACE_FRAME_BOX  The training frame placed on a face boxed by hand.
%
%   box = face_frame_box(marks)
%
% marks is n x 4, [top bottom left right]: hairline (or cap brim) to chin,
% cheek to cheek. The frame is the square centred on it whose side is 1.22
% times its height: on the astronaut, whose hand-drawn box is rows 73-166,
% columns 183-273, that is astronaut_face_box's 113-pixel square (the frame
% placed by the eyes and mouth) with an intersection over union of 0.94.

  side = 1.22 * (marks(:, 2) - marks(:, 1));
  rowCentre = (marks(:, 1) + marks(:, 2)) / 2;
  colCentre = (marks(:, 3) + marks(:, 4)) / 2;
  box = [rowCentre - side / 2, rowCentre + side / 2, colCentre - side / 2, colCentre + side / 2];
end
