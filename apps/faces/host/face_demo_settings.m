function p = face_demo_settings()
% FACE_DEMO_SETTINGS  The settings of the face demo, in one place.
%
% Filters: 16 orientations of a 5 x 5 even/odd Gabor pair of wavelength 3.
% Responses: divided by their local mean over a 13 x 13 window, then
% saturated at 3 (vx_RegionBalance, vx_ValueBins). Pooling: one pixel
% along each orientation, no orientation shift, every pixel (vx_PeakPool).
% Learning: up to 20 elements of half-size 2 (vx_JointOutline). Detection:
% copies turned by -1, 0, 1 orientation steps and scaled by 0.9, 1, 1.1, at
% 6 resolutions for faces from 1/7 to 1/3 of the picture's height. Larger
% filters, longer pooling or many more elements make round structures of the
% photograph score like a face.

  p.numOrient = 16;        % orientations, pi/16 apart
  p.halfWidth = 2;         % filters are 5 x 5
  p.wavelength = 3;        % pixels, across the stroke
  p.sigma = 1.2;           % width of the filters' Gaussian envelope

  p.margin = 2;            % frame left out of local means and histograms
  p.normHalf = 6;          % local mean over a 13 x 13 window
  p.floorRatio = 0.01;     % divisor at least 1% of the largest local mean
  p.saturation = 3;        % responses saturate at 3
  p.binWidth = 0.05;       % histogram of saturated responses ...
  p.numBins = 60;          % ... over [0, 3]

  p.alongSpan = 1;         % pooling: one pixel to either side along the stroke
  p.oriSpan = 0;           % no orientation shift
  p.subsample = 1;         % a MAX1 cell per pixel

  p.numElement = 20;       % at most 20 elements
  p.halfSize = 2;          % element symbols are 5 x 5; inhibition reaches 4
  p.shiftReach = 0;        % candidate cells may come up to the frame's margin
  p.inhibitThreshold = 0.3;  % an element explains responses whose filters
                             % overlap its own by more than this
  p.lambdas = linspace(-10, 10, 201);  % grid of the lambda, mean, logZ tables

  p.rotations = [-1 0 1];  % copies turned by these orientation steps ...
  p.stretches = [0.9 1 1.1];  % ... and scaled by these factors
  p.sizeRange = [1/7 1/3]; % face heights searched, as parts of the picture's
  p.numResolutions = 6;    % at this many resolutions
  p.suppressRadius = 12;   % detections at least this many cells apart
  p.scoreThreshold = 0;    % and with a positive log likelihood ratio
end
