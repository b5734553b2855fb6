function verifier = read_verifier(record)
% READ_VERIFIER  The verification stage's weights, for the template whose record is given.
%
%   verifier = read_verifier(record)
%
% Reads the section [verifier] of apps/faces/settings.txt, which
% apps/faces/learn_verifier.sh writes: the lambdas of the template it
% was learned for (templateLambda), the bias and one weight per
% verifier_features value. The weights belong to that template, so a
% record with other lambdas is an error.

  verifier = read_settings('verifier');
  lambdas = single(verifier.templateLambda(:));
  if numel(lambdas) ~= numel(record.selectedLambda) || any(lambdas ~= record.selectedLambda(:))
    error(['detect_faces: the verifier (settings.txt, [verifier]) was learned for another ' ...
           'template; learn it again (apps/faces/learn_verifier.sh) or search with verifyWeight 0']);
  end
end
