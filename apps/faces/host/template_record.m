function record = template_record(learned, anchorRow, anchorCol)
% TEMPLATE_RECORD  A learned template as vx_MatchScore reads it.
%
%   record = template_record(learned, anchorRow, anchorCol)
%
% vx_JointOutline gives each element's place as an absolute MAX1 cell,
% 1-based; vx_MatchScore wants offsets in MAX1 cells from an anchor. The
% anchor is the MAX1 cell (anchorRow, anchorCol), 1-based, of the training
% frame, so element rows become learned.row - anchorRow, and columns alike.
% A SUM2 value at anchor (l, k), 0-based, then scores the template with its
% anchor on MAX1 cell (l + 1, k + 1), 1-based, of maps pooled by pool_maps.
% Every element reads scale 0.

  n = learned.count;
  record = struct('selectedRow', single(learned.row - anchorRow), ...
                  'selectedCol', single(learned.col - anchorCol), ...
                  'selectedOri', single(learned.ori), ...
                  'selectedScale', zeros(n, 1, 'single'), ...
                  'selectedLambda', single(learned.lambda), ...
                  'selectedLogZ', single(learned.logZ));
end
