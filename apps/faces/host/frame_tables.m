function [rowTable, colTable] = frame_tables(frame, rotation, stretch, numOrient, subsample)
% FRAME_TABLES  vx_PatchCut's offset tables for the training frame through a copy's stretch and turn.
%
%   [rowTable, colTable] = frame_tables(frame, rotation, stretch, numOrient, subsample)
%
% Patch pixel (a, b) of the frame reads the pixel its offset from the
% anchor reaches after the copy's stretch and turn (rotation orientation
% steps of pi/numOrient), rounded to whole pixels (single tables).

  [b, a] = meshgrid(1:frame.width, 1:frame.height);
  dr = (a - frame.anchorRow * subsample) * stretch;
  dc = (b - frame.anchorCol * subsample) * stretch;
  angle = rotation * pi / numOrient;
  rowTable = single(round(dr * cos(angle) - dc * sin(angle)));
  colTable = single(round(dc * cos(angle) + dr * sin(angle)));
end
