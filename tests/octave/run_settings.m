## settings = run_settings()
##
## The thread counts and instruction paths that no module result may depend
## on, one per column as {VX_NUM_THREADS; VX_SIMD} ('' is the best path the
## CPU has), one thread on the baseline first. Tests loop
## `for setting = run_settings()` and call use_run_setting(setting) in each
## round.
function settings = run_settings()
  settings = {};
  for threads = {'1', '2', '7'}
    for simd = {'sse2', ''}
      settings(:, end + 1) = {threads{1}; simd{1}};
    end
  end
end
