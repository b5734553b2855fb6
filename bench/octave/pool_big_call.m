function pool_big_call(rounds, threads)
% POOL_BIG_CALL  Times vx_PeakPool's big call (16 SUM1 maps of 1024 x 1024,
% alongSpan 3, oriSpan 1, subsample 2, MAX1 and trace maps asked for) on one
% thread and on THREADS threads (default 8), interleaved in this one Octave
% process, and prints the medians of ROUNDS rounds (default 9) and their
% ratio. Checks first that both thread counts give the same bits. Run with
% the edition64 modules on the path; VX_NUM_THREADS is set here for each run.
  if nargin < 1
    rounds = 9;
  end
  if nargin < 2
    threads = 8;
  end
  rand('seed', 7);
  numOrient = 16;
  sum1 = cell(1, numOrient);
  for o = 1:numOrient
    sum1{o} = single(rand(1024));
  end
  kept = getenv('VX_NUM_THREADS');
  counts = {'1', num2str(threads)};
  results = cell(2, 2);
  for k = 1:2
    setenv('VX_NUM_THREADS', counts{k});
    [results{1, k}, results{2, k}] = vx_PeakPool(numOrient, sum1, 3, 1, 2);
  end
  assert(isequal(results(:, 1), results(:, 2)), 'the thread counts give different maps');
  results = [];
  times = zeros(rounds, 2);
  for r = 1:rounds
    for k = 1:2
      setenv('VX_NUM_THREADS', counts{k});
      tic;
      [max1, trace] = vx_PeakPool(numOrient, sum1, 3, 1, 2);
      times(r, k) = toc;
      max1 = [];
      trace = [];
    end
  end
  setenv('VX_NUM_THREADS', kept);
  med = median(times, 1);
  printf('pooling 16 x 1024^2 (alongSpan 3, oriSpan 1, subsample 2), medians of %d interleaved rounds\n', ...
         rounds);
  printf('  1 thread %8.1f ms   %d threads %8.1f ms   %5.2fx\n', 1000 * med(1), threads, ...
         1000 * med(2), med(1) / med(2));
end
