function learned = learn_template(sum1, background, bank, p)
% LEARN_TEMPLATE  The learning road: one template shared by training images.
%
%   learned = learn_template(sum1, background, bank, p)
%
% sum1 is the numOrient x n cell of normalised, saturated SUM1 maps of the
% n training images (response_maps); background the density of the same
% responses on background images. The SUM1 maps are inhibited in place.
%
% learned has the fields ori (0-based), row, col (1-based MAX1 cells),
% lambda, logZ (one entry per element), count, templateDrawing,
% instanceDrawings (1 x n cell), and mapHeight, mapWidth, subsample.

  numOrient = bank.numOrient;
  n = size(sum1, 2);
  [height, width] = size(sum1{1});

  % MAX1 maps, trace maps and shift tables, with vx_JointOutline's centring.
  [max1, trace, shiftRow, shiftCol, shiftOri] = ...
      pool_maps(sum1, numOrient, p.alongSpan, p.oriSpan, p.subsample);

  % What an element inhibits, what it looks like, what its mean response
  % is worth: lambda, mean and logZ by tilting the background density.
  inhibition = inhibition_maps(bank, p.halfSize, p.inhibitThreshold);
  symbols = symbol_maps(numOrient, p.halfSize);
  [lambdaTable, meanTable, logZTable] = tilted_tables(background, p.binWidth, p.lambdas);
  % Elements are taken only while their mean response beats the
  % background's own mean (lambda = 0).
  stopThreshold = double(interp1(double(lambdaTable), double(meanTable), 0));

  % Arrays the module writes into; each is made fresh, so no other variable
  % shares its data.
  numSelected = zeros(1, 1);
  outOri = zeros(p.numElement, 1, 'single');
  outRow = zeros(p.numElement, 1, 'single');
  outCol = zeros(p.numElement, 1, 'single');
  outLambda = zeros(p.numElement, 1, 'single');
  outLogZ = zeros(p.numElement, 1, 'single');
  templateDrawing = zeros(height, width, 'single');
  instanceDrawings = cell(1, n);
  for i = 1:n
    instanceDrawings{i} = zeros(height, width, 'single');
  end

  % vx_JointOutline reads the per-image sets image-fastest: the transpose.
  vx_JointOutline(numOrient, p.shiftReach, 0, p.subsample, p.numElement, numSelected, ...
                  stopThreshold, n, height, width, sum1.', max1.', trace.', p.halfSize, ...
                  inhibition, symbols, numel(lambdaTable), lambdaTable, meanTable, logZTable, ...
                  outOri, outRow, outCol, outLambda, outLogZ, templateDrawing, instanceDrawings, ...
                  shiftRow, shiftCol, shiftOri);

  count = numSelected(1);
  learned.count = count;
  learned.ori = double(outOri(1:count));
  learned.row = double(outRow(1:count));
  learned.col = double(outCol(1:count));
  learned.lambda = double(outLambda(1:count));
  learned.logZ = double(outLogZ(1:count));
  learned.templateDrawing = templateDrawing;
  learned.instanceDrawings = instanceDrawings;
  learned.mapHeight = height;
  learned.mapWidth = width;
  learned.subsample = p.subsample;
end
