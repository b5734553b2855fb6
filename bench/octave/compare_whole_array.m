function compare_whole_array(rounds)
% COMPARE_WHOLE_ARRAY  Times vx_PeakPool and vx_MatchScore against the same
% work written as whole-array Octave code, interleaved in this one Octave
% process, and prints medians and ratios. Checks first that both give the
% same values. Run with the edition64 modules on the path; VX_NUM_THREADS
% is set here for the one-thread and the threaded module runs.
  if nargin < 1
    rounds = 5;
  end
  rand('seed', 7);
  numOrient = 16;
  sum1 = random_maps(numOrient, 256);
  max1 = random_maps(numOrient, 128);
  templates = random_templates(20, 50, 20);
  kept = getenv('VX_NUM_THREADS');

  [m1, tr, sr, sc, so] = vx_PeakPool(numOrient, sum1, 3, 1, 2);
  [w1, wt] = pool_whole_array(sum1, numOrient, sr, sc, so, 2);
  assert(isequal(m1, w1) && isequal(tr, wt), 'pooling: the two forms differ');
  s2 = vx_MatchScore(numOrient, max1, templates, 1, 0.1);
  assert(isequal(s2, score_whole_array(numOrient, max1, templates, 1, single(0.1))), ...
         'scoring: the two forms differ');

  runs = {'pool, whole-array', @() pool_whole_array(sum1, numOrient, sr, sc, so, 2), '';
          'pool, module 1 thread', @() vx_PeakPool(numOrient, sum1, 3, 1, 2), '1';
          'pool, module threads', @() vx_PeakPool(numOrient, sum1, 3, 1, 2), kept;
          'score, whole-array', @() score_whole_array(numOrient, max1, templates, 1, single(0.1)), '';
          'score, module 1 thread', @() vx_MatchScore(numOrient, max1, templates, 1, 0.1), '1';
          'score, module threads', @() vx_MatchScore(numOrient, max1, templates, 1, 0.1), kept};
  times = zeros(rounds, rows(runs));
  for r = 1:rounds
    for k = 1:rows(runs)
      setenv('VX_NUM_THREADS', runs{k, 3});
      f = runs{k, 2};
      tic; f(); times(r, k) = toc;
    end
  end
  setenv('VX_NUM_THREADS', kept);
  med = median(times, 1);
  printf('pooling 16 x 256^2 (alongSpan 3, oriSpan 1, subsample 2); scoring 20 x 50 elements on 16 x 128^2\n');
  printf('medians of %d interleaved rounds; threaded runs use VX_NUM_THREADS=%s\n', rounds, ...
         ifelse_text(kept, 'default'));
  for k = 1:rows(runs)
    base = 1 + 3 * (k > 3);
    printf('  %-24s %9.2f ms   %7.1fx\n', runs{k, 1}, 1000 * med(k), med(base) / med(k));
  end
end

function text = ifelse_text(value, fallback)
  text = value;
  if isempty(text)
    text = fallback;
  end
end
