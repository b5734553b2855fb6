function thread_scaling(title, call, nout, rounds, threads)
% THREAD_SCALING  Times CALL, a function handle giving NOUT results, on one
% thread and on THREADS threads, interleaved in this one Octave process, and
% prints TITLE with the medians of ROUNDS rounds and their ratio. Checks
% first that both thread counts give the same bits. VX_NUM_THREADS is set
% here for each run and restored at the end.
  kept = getenv('VX_NUM_THREADS');
  counts = {'1', num2str(threads)};
  results = cell(nout, 2);
  for k = 1:2
    setenv('VX_NUM_THREADS', counts{k});
    [results{:, k}] = call();
  end
  assert(isequal(results(:, 1), results(:, 2)), 'the thread counts give different results');
  results = [];
  out = cell(1, nout);
  times = zeros(rounds, 2);
  for r = 1:rounds
    for k = 1:2
      setenv('VX_NUM_THREADS', counts{k});
      tic;
      [out{:}] = call();
      times(r, k) = toc;
      out(:) = {[]};  % the results freed outside the timing
    end
  end
  setenv('VX_NUM_THREADS', kept);
  med = median(times, 1);
  printf('%s, medians of %d interleaved rounds\n', title, rounds);
  printf('  1 thread %8.1f ms   %d threads %8.1f ms   %5.2fx\n', 1000 * med(1), threads, ...
         1000 * med(2), med(1) / med(2));
end
