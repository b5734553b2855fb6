function verifier = learn_verifier(files, template, settingsFile)
% LEARN_VERIFIER  The verification stage's weights, learned with hard negatives.
%
%   verifier = learn_verifier(files, template)
%   verifier = learn_verifier(files, template, settingsFile)
%
% files is a cell of photos without faces, none of them among the photos
% the threshold is set on or the benchmark's. Each is searched with the
% template, without verification, threshold or limit (detect_faces); every
% detection's frame is a hard negative: a window the template scores like a
% face. They are the negatives, the 100 faces of lfw_subset.npy the
% positives, each described by verifier_features (the 100 non-faces there,
% easy negatives, are left out: with them the benchmark's first half had
% one face fewer at the threshold). The
% weights are those of a logistic regression, the two classes weighed
% equally, with a ridge of 3e-5 on the weights (3e-8 on the bias): 30
% Newton steps from zero, each halved until the loss does not grow, in
% double. With settingsFile (apps/faces/settings.txt), the weights replace
% its last section, [verifier], which read_verifier reads.

  p = template.settings;
  frame = template.frame;
  record = template.record;
  bank = oriented_filters(p.numOrient, p.halfWidth, p.wavelength, p.sigma);
  negatives = [];
  for i = 1:numel(files)
    [rgb, grey] = read_photo(files{i});
    found = detect_faces(grey, template, struct('top', 0, 'threshold', -Inf, 'verifyWeight', 0));
    negatives = [negatives; detection_features(grey, found.anchor, found.factor, found.rotation, ...
                                               found.stretch, record, frame, bank, p)];
  end
  mined = size(negatives, 1);
  data = read_npy(fullfile(vx_data_folder(), 'lfw_subset.npy'));   % 200 x 25 x 25
  positives = [];
  for k = 1:100
    positives = [positives; verifier_features(reshape(data(k, :, :), 25, 25), record, frame, bank, p)];
  end
  X = [ones(size(positives, 1) + size(negatives, 1), 1), [positives; negatives]];
  y = [ones(size(positives, 1), 1); zeros(size(negatives, 1), 1)];
  weights = [ones(size(positives, 1), 1) / size(positives, 1); ones(size(negatives, 1), 1) / size(negatives, 1)];
  ridge = 3e-5 * ones(size(X, 2), 1);
  ridge(1) = 3e-8;
  w = zeros(size(X, 2), 1);
  for step = 1:30
    t = X * w;
    q = 1 ./ (1 + exp(-t));
    gradient = X' * (weights .* (q - y)) + ridge .* w;
    hessian = X' * (X .* (weights .* q .* (1 - q))) + diag(ridge);
    move = hessian \ gradient;
    a = 1;
    before = logistic_loss(X, y, weights, ridge, w);
    while logistic_loss(X, y, weights, ridge, w - a * move) > before && a > 1e-6
      a = a / 2;
    end
    w = w - a * move;
  end
  t = X * w;
  verifier.templateLambda = double(record.selectedLambda(:))';
  verifier.bias = w(1);
  verifier.weights = w(2:end)';
  fprintf(['%d photos, %d hard negatives, 100 faces; at 0: %d of the faces and %d of the ' ...
           'negatives on the wrong side\n'], numel(files), mined, sum(t(y == 1) < 0), sum(t(y == 0) >= 0));
  if nargin >= 3 && ~isempty(settingsFile)
    text = fileread(settingsFile);
    at = strfind(text, sprintf('\n[verifier]\n'));
    if isempty(at)
      error('learn_verifier: %s has no section [verifier] at its end', settingsFile);
    end
    text = [text(1:at(1)), sprintf('[verifier]\n')];
    text = [text, sprintf('templateLambda = [%s]\n', strtrim(sprintf('%.9g ', verifier.templateLambda)))];
    text = [text, sprintf('bias = %.17g\n', verifier.bias)];
    text = [text, sprintf('weights = [%s]\n', strtrim(sprintf('%.17g ', verifier.weights)))];
    fid = fopen(settingsFile, 'w');
    fputs(fid, text);
    fclose(fid);
  end
end

function loss = logistic_loss(X, y, weights, ridge, w)
  t = X * w;
  loss = sum(weights .* (log1p(exp(-abs(t))) + max(t, 0) - y .* t)) + 0.5 * sum(ridge .* w .^ 2);
end
