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
  sum1 = random_maps(numOrient, 1024);
  thread_scaling('pooling 16 x 1024^2 (alongSpan 3, oriSpan 1, subsample 2)', ...
                 @() vx_PeakPool(numOrient, sum1, 3, 1, 2), 2, rounds, threads);
end
