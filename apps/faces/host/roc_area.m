function area = roc_area(positive, negative)
% ROC_AREA  Area under the ROC curve of scores of positives against negatives.
%
%   area = roc_area(positive, negative)
%
% The area is the probability that a positive chosen at random scores above
% a negative chosen at random, ties counting one half: 1 separates the two
% sets completely, 0.5 is chance.

  positive = double(positive(:));
  negative = double(negative(:))';
  above = bsxfun(@gt, positive, negative);
  equal = bsxfun(@eq, positive, negative);
  area = (sum(above(:)) + 0.5 * sum(equal(:))) / (numel(positive) * numel(negative));
end
