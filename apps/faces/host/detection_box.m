function box = detection_box(l, k, factor, stretch, frame, subsample)
% DETECTION_BOX  The training frame placed on a SUM2 anchor, in image coordinates.
%
%   box = detection_box(l, k, factor, stretch, frame, subsample)
%
% SUM2 anchor (l, k), 0-based (vectors allowed, one box per entry), of a
% resolution resized by factor is MAX1 cell (l + 1, k + 1), centred on pixel
% (l + 1)*subsample (1-based), which is where the frame's anchor cell sits.
% The box is the frame scaled by the copy's stretch about that point (not
% turned), taken back to the image: rows [top bottom left right], one per
% anchor, in coordinates where pixel k covers [k - 1, k].

  l = l(:);
  k = k(:);
  stretch = stretch(:);
  factor = factor(:);
  s = subsample;
  before = [frame.anchorRow frame.anchorCol] * s - 0.5;
  after = [frame.height frame.width] - [frame.anchorRow frame.anchorCol] * s + 0.5;
  rowCentre = (l + 1) * s - 0.5;
  colCentre = (k + 1) * s - 0.5;
  box = [rowCentre - before(1) * stretch, rowCentre + after(1) * stretch, ...
         colCentre - before(2) * stretch, colCentre + after(2) * stretch] ./ factor;
end
