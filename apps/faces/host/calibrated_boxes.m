function boxes = calibrated_boxes(boxes, scale, shift)
% CALIBRATED_BOXES  Boxes scaled about their centres and moved down.
%
%   boxes = calibrated_boxes(boxes, scale, shift)
%
% boxes is n x 4, [top bottom left right]. Each is scaled by scale about its
% centre, and the centre moved down by shift times the box's height before
% scaling. detect_faces places its boxes so (detect_settings' boxScale and
% boxShift).

  heights = boxes(:, 2) - boxes(:, 1);
  widths = boxes(:, 4) - boxes(:, 3);
  rows = (boxes(:, 1) + boxes(:, 2)) / 2 + shift * heights;
  cols = (boxes(:, 3) + boxes(:, 4)) / 2;
  halfHeights = scale * heights / 2;
  halfWidths = scale * widths / 2;
  boxes = [rows - halfHeights, rows + halfHeights, cols - halfWidths, cols + halfWidths];
end
