function [lambdaTable, meanTable, logZTable] = tilted_tables(histogram, binWidth, lambdas)
% TILTED_TABLES  lambda, mean and logZ tables from a background histogram.
%
%   [lambdaTable, meanTable, logZTable] = tilted_tables(histogram, binWidth, lambdas)
%
% histogram is the density q of background responses in bins of binWidth
% (as vx_ValueBins leaves it: sum(q)*binWidth = 1), bin k+1 standing for
% the response (k + 0.5)*binWidth. For each lambda, the exponentially
% tilted density q(r)*exp(lambda*r)/Z(lambda) has
%   logZ = log(sum(q(r) * exp(lambda*r) * binWidth))
%   mean = sum(r * q(r) * exp(lambda*r) * binWidth) / Z.
% An element whose responses have mean m is given the lambda whose tilted
% mean is m; lambda*r - logZ is then the log ratio of the element's density
% to the background's. The tables are single, sorted by ascending mean (the
% tilted mean grows with lambda), as vx_JointOutline searches them.

  q = double(histogram(:));
  r = ((0:numel(q) - 1)' + 0.5) * binWidth;
  lambdas = sort(double(lambdas(:)));
  logZ = zeros(size(lambdas));
  means = zeros(size(lambdas));
  for k = 1:numel(lambdas)
    % Subtract the largest exponent before exponentiating, for range.
    e = lambdas(k) * r;
    top = max(e);
    weights = q .* exp(e - top) * binWidth;
    z = sum(weights);
    logZ(k) = log(z) + top;
    means(k) = sum(r .* weights) / z;
  end
  lambdaTable = single(lambdas);
  meanTable = single(means);
  logZTable = single(logZ);
end
