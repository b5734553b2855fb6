function score_big_call(rounds, threads)
% SCORE_BIG_CALL  Times vx_MatchScore's big call (50 templates of 100
% elements on 16 MAX1 maps of 512 x 512, subsample 1) on one thread and on
% THREADS threads (default 8), interleaved in this one Octave process, and
% prints the medians of ROUNDS rounds (default 7) and their ratio. Checks
% first that both thread counts give the same bits. Run with the edition64
% modules on the path; VX_NUM_THREADS is set here for each run.
  if nargin < 1
    rounds = 7;
  end
  if nargin < 2
    threads = 8;
  end
  rand('seed', 5);
  numOrient = 16;
  max1 = random_maps(numOrient, 512);
  templates = random_templates(50, 100, 30);
  thread_scaling('scoring 50 x 100 elements on 16 x 512^2', ...
                 @() vx_MatchScore(numOrient, max1, templates, 1, 0.1), 1, rounds, threads);
end
