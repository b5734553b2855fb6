## unset_results_cases()
##
## Calls the modules whose results come in arrays made with their values
## unset (vx_PeakPool, vx_MatchScore, vx_EnergyMaps, vx_BlurResize) and
## vx_BestMatch, whose kernel maps are made unset, over a table of edge
## cases, each at every setting of run_settings() (1, 2 and 7 threads on
## each instruction path the CPU has), and prints one line per case: its
## name and a digest of every result's class, size and bits. Every setting must give the same bits, else it stops with an
## error. tests/unset_results_test.sh runs it with the C library's fresh
## memory filled with different bytes and compares the lines: a value that
## a module leaves unwritten shows as a different digest.
function unset_results_cases()
  old = {getenv('VX_NUM_THREADS'), getenv('VX_SIMD')};
  unwind_protect
    cases = [pool_cases(); score_cases(); energy_cases(); resize_cases(); best_match_cases()];
    for k = 1:rows(cases)
      [name, module, args, nout] = cases{k, :};
      first = '';
      for setting = run_settings()
        where = use_run_setting(setting);
        results = cell(1, nout);
        [results{:}] = feval(module, args{:});
        digest = hash('md5', serialised(results));
        if isempty(first)
          first = digest;
        elseif !strcmp(digest, first)
          error('%s: %s give other bits than 1 thread, sse2', name, where);
        end
      end
      printf('%s %s\n', name, first);
    end
  unwind_protect_cleanup
    setenv('VX_NUM_THREADS', old{1});
    setenv('VX_SIMD', old{2});
  end_unwind_protect
end

## Class, size and bytes of every array, cells and structs item by item.
function text = serialised(value)
  if iscell(value)
    parts = cellfun(@serialised, value, 'UniformOutput', false);
    text = ['{', sprintf('%d ', size(value)), parts{:}, '}'];
  elseif isstruct(value)
    names = fieldnames(value);
    parts = cellfun(@(n) [n '=' serialised({value.(n)})], names, 'UniformOutput', false);
    text = ['<', parts{:}, '>'];
  else
    bytes = char(typecast(value(:), 'uint8'));
    text = [class(value), sprintf(' %d', size(value)), ':', bytes(:).'];
  end
end

function maps = singles(n, h, w, seed)
  rand('seed', seed);
  maps = arrayfun(@(m) single(rand(h, w) * 10 - 3), 1:n, 'UniformOutput', false);
end

## numOrient, SUM1 maps, alongSpan, oriSpan, subsample: column heights on
## either side of the loops' blocks of 4, 8, 16 and 32 rows, steps 1, 2
## (whose loads read one value further) and 3, shifts that fall outside a
## 1 x 1 map, a subsample beyond the map and a map of no rows (empty
## results), cells left over
## after the last scale, the MAX1 maps alone, and a call for threads.
function c = pool_cases()
  c = {'pool 1x1', 'vx_PeakPool', {1, singles(1, 1, 1, 1), 0, 0, 1}, 5;
       'pool 1x1 far shifts', 'vx_PeakPool', {2, singles(2, 1, 1, 2), 3, 1, 1}, 5;
       'pool subsample beyond the map', 'vx_PeakPool', {2, singles(2, 3, 4, 3), 1, 1, 5}, 5;
       'pool empty map', 'vx_PeakPool', {1, {single(zeros(0, 5))}, 1, 0, 1}, 5;
       'pool cells left over', 'vx_PeakPool', {3, singles(7, 9, 8, 4), 2, 1, 2}, 5;
       'pool MAX1 alone', 'vx_PeakPool', {4, singles(8, 67, 13, 5), 2, 1, 1}, 1;
       'pool MAX1 and trace', 'vx_PeakPool', {4, singles(8, 67, 13, 5), 2, 1, 1}, 2;
       'pool threads', 'vx_PeakPool', {8, singles(16, 96, 80, 6), 3, 1, 1}, 5;
       'pool threads MAX1 alone', 'vx_PeakPool', {8, singles(16, 96, 80, 6), 3, 1, 2}, 1};
  for h = [3 4 7 8 9 15 16 17 31 32 33 40 63 65]
    for sub = 1:3
      c(end + 1, :) = {sprintf('pool height %d subsample %d', h, sub), 'vx_PeakPool', ...
                       {4, singles(4, h * sub + sub - 1, 11, h), 2, 1, sub}, 5};
    end
  end
end

function t = record(row, col, ori, scale, lambda, logZ)
  t = struct('selectedRow', single(row), 'selectedCol', single(col), ...
             'selectedOri', single(ori), 'selectedScale', single(scale), ...
             'selectedLambda', single(lambda), 'selectedLogZ', single(logZ));
end

## numOrient, MAX1 maps, templates, subsample, elementOffset: templates with
## no elements (alone and among others), no templates, elements outside
## every anchor, fractional rows whose MAX1 rows skip, a subsample beyond
## the maps, maps of no rows, the guard's path (a value above it that no element reads), and
## calls for threads.
function c = score_cases()
  maps = singles(4, 30, 23, 11);
  rand('seed', 12);
  n = 24;
  spread = record(randi([-9 9], n, 1), randi([-9 9], n, 1), randi([0 1], n, 1), ...
                  randi([0 1], n, 1), rand(n, 1) + 0.5, rand(n, 1));
  skipping = record((0:n - 1)' * 0.37 - 3, randi([-4 4], n, 1), zeros(n, 1), ones(n, 1), ...
                    ones(n, 1), zeros(n, 1));
  none = record(zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1), zeros(0, 1));
  outside = record([40; -40], [0; 50], [0; 1], [0; 1], [1; 2], [0.5; 0.25]);
  ## At subsample 2 these elements read even MAX1 rows and columns only.
  even = record([0; 2; -4], [0; 2; 4], [0; 1; 0], [0; 0; 1], [1; 0.5; 2], [0; 0.1; 0.2]);
  guarded = maps;
  guarded{1}(2, 2) = 20000;
  big = singles(16, 96, 80, 13);
  wide = record(randi([-20 20], 40, 1), randi([-20 20], 40, 1), randi([0 7], 40, 1), ...
                randi([0 1], 40, 1), rand(40, 1), rand(40, 1));
  c = {'score 1x1', 'vx_MatchScore', {1, {single(2.5)}, {record(0, 0, 0, 0, 1, 0)}, 1, 0.5}, 1;
       'score no elements alone', 'vx_MatchScore', {2, maps, {none}, 1, 0}, 1;
       'score no templates', 'vx_MatchScore', {2, maps, {}, 1, 0}, 1;
       'score no elements among others', 'vx_MatchScore', {2, maps, {spread; none; spread}, 2, 0.25}, 1;
       'score outside', 'vx_MatchScore', {2, maps, {outside}, 1, 0}, 1;
       'score skipping rows', 'vx_MatchScore', {2, maps, {skipping, spread}, 3, 0.125}, 1;
       'score subsample beyond the maps', 'vx_MatchScore', {2, maps, {spread}, 40, 0}, 1;
       'score empty maps', 'vx_MatchScore', {1, {single(zeros(0, 4))}, {record(0, 0, 0, 0, 1, 0)}, 1, 0}, 1;
       'score guard path', 'vx_MatchScore', {2, guarded, {even; none}, 2, 0.5}, 1;
       'score threads', 'vx_MatchScore', {8, big, {wide; none; wide; skipping}, 1, 0.25}, 1;
       'score threads subsample 3', 'vx_MatchScore', {8, big, repmat({wide}, 2, 3), 3, 0}, 1};
end

function bank = filters(n, side, seed)
  rand('seed', seed);
  bank = {arrayfun(@(o) rand(side) - 0.5, 1:n, 'UniformOutput', false), ...
          arrayfun(@(o) rand(side) - 0.5, 1:n, 'UniformOutput', false)};
end

## images, even and odd filters: one pixel, filters wider than the image,
## heights on either side of the 16-row blocks, several images, and a call
## for threads.
function c = energy_cases()
  c = {};
  sizes = {[1 1], 1; [1 1], 5; [2 3], 7; [15 4], 3; [16 5], 3; [17 2], 5; [33 9], 9; [160 120], 11};
  for k = 1:rows(sizes)
    rand('seed', 20 + k);
    shape = sizes{k, 1};
    images = {rand(shape), rand(shape) * 255};
    bank = filters(4, sizes{k, 2}, 30 + k);
    c(end + 1, :) = {sprintf('energy %dx%d side %d', shape, sizes{k, 2}), 'vx_EnergyMaps', ...
                     [{images} bank], 1};
  end
end

## image, factor: the smallest image, results of one pixel and of none,
## growing, shrinking by less and by more than a half (the blur's blocks
## read in place, in pairs and gathered near the edges), thin images, and
## calls for threads.
function c = resize_cases()
  c = {};
  sizes = {[2 2], 1; [2 2], 0.3; [2 2], 0.2; [2 2], 2.5; [3 300], 0.7; [300 3], 0.45; ...
           [37 29], 0.5; [41 45], 0.73; [64 70], 0.125; [600 500], 0.2; [400 380], 0.6; ...
           [250 260], 1.7};
  for k = 1:rows(sizes)
    rand('seed', 40 + k);
    shape = sizes{k, 1};
    c(end + 1, :) = {sprintf('resize %dx%d by %g', shape, sizes{k, 2}), 'vx_BlurResize', ...
                     {rand(shape) * 255, sizes{k, 2}}, 1};
  end
end

## neighbourTemplates, SUM2 maps, shiftRange, sizeTemplates, subsample:
## one anchor, no shifts, a subsample beyond the maps, neighbours, and a
## call for threads.
function c = best_match_cases()
  maps = singles(3, 40, 37, 50);
  big = singles(4, 120, 100, 51);
  near = {int32(1), int32([0 2]), int32(1)};
  c = {'best match 1x1', 'vx_BestMatch', {{int32([])}, {single(3)}, 0.2, int32(10), 1}, 5;
       'best match no shifts', 'vx_BestMatch', {near, maps, -1, int32([10 10 10]), 2}, 5;
       'best match subsample beyond', 'vx_BestMatch', {near, maps, 0.1, int32([10 12 9]), 50}, 5;
       'best match neighbours', 'vx_BestMatch', {near, maps, 0.15, int32([20 20 16]), 3}, 5;
       'best match threads', 'vx_BestMatch', {{int32([]), int32(0), int32(3), int32(2)}, big, ...
                                              0.2, int32([20 20 20 20]), 1}, 5};
end
