function scores = verifier_scores(features, verifier)
% VERIFIER_SCORES  The verification stage's linear score of each row of features.
%
%   scores = verifier_scores(features, verifier)
%
% bias + weights . features, added up in order (bias first, then the
% features' order: cumsum) so that both roads get the same bits.

  if size(features, 1) > 0 && numel(verifier.weights) ~= size(features, 2)
    error('verifier_scores: %d weights for %d features', numel(verifier.weights), size(features, 2));
  end
  scores = zeros(size(features, 1), 1);
  for i = 1:size(features, 1)
    total = cumsum([verifier.bias, verifier.weights(:)' .* features(i, :)]);
    scores(i) = total(end);
  end
end
