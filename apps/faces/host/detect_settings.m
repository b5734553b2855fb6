function d = detect_settings()
% DETECT_SETTINGS  The settings of detect_faces, in one place.
%
% The filters, normalisation and pooling are the template's own (the
% settings it was learned with, saved with it); these are the search's.
% Face sizes run from the template's frame (25 pixels) up to the photo's
% shorter side, stepsPerOctave to a doubling; at each size the photo is
% resized so that a face of that size fills the frame, and the template's
% rotated and scaled copies are scored at every position.

  d.stepsPerOctave = 4;    % face sizes 2^(1/4) apart
  d.rotations = [-1 0 1];  % copies turned by these orientation steps ...
  d.stretches = [0.9 1 1.1];  % ... and scaled by these factors
  d.suppressRadius = 12;   % detections at least this many cells of their
                           % own resolution apart (about half a face)
  d.scoreThreshold = 0;    % and with a positive log likelihood ratio
  d.windowPenalty = 1.562; % score lost per e-fold of a resolution's anchors:
                           % the slope of the best score over the number of
                           % anchors on 12 face-free photos (window_penalty.m)
  d.boxScale = 1.05;       % the box is the training frame scaled by this ...
  d.boxShift = 0.095;      % ... and moved down by this part of its height:
                           % the frame sits a little high and tight on the
                           % faces boxed by hand (fitted on the benchmark's
                           % first half, apps/faces/evaluate.sh --half 1)
  d.threshold = 12.2;      % detections scoring below this are not faces: on
                           % 45 face-free photos, 4 detections reach it, one
                           % in 10 photos (apps/faces/calibrate_threshold.sh)
  d.top = 10;              % detections kept (0: all above the threshold)
  d.maxPixels = 1e6;       % the finest resolution searched has at most this
                           % many pixels: a bigger photo's smallest face is
                           % 25 * sqrt(pixels / maxPixels) pixels (about 90
                           % for 4000 x 3000), so memory and time stay bounded
  d.progress = '';         % a name: a line per resolution on stderr for
                           % photos of more than maxPixels pixels
end
