## settings = run_settings()
##
## The thread counts and instruction paths that no module result may depend
## on, one per column as {VX_NUM_THREADS; VX_SIMD}, one thread on the
## baseline first: 1, 2 and 7 threads, each on sse2 and on avx2 and avx512
## where this CPU has them (a path it lacks is left out, said once on
## stderr). Tests loop `for setting = run_settings()` and call
## use_run_setting(setting) in each round.
function settings = run_settings()
  persistent paths;
  if isempty(paths)
    paths = {'sse2'};
    for simd = {'avx2', 'avx512'}
      if cpu_has(simd{1})
        paths{end + 1} = simd{1};
      else
        fprintf(stderr, 'run_settings: this CPU has no %s; that path is not tested\n', simd{1});
      end
    end
  end
  settings = {};
  for threads = {'1', '2', '7'}
    for simd = paths
      settings(:, end + 1) = {threads{1}; simd{1}};
    end
  end
end

## Whether a module call runs with VX_SIMD naming PATH: on a CPU without
## it, the call ends with the module's argument error.
function has = cpu_has(path)
  old = getenv('VX_SIMD');
  setenv('VX_SIMD', path);
  unwind_protect
    try
      vx_PeakPool(1, {single(1)}, 1, 0, 1);
      has = true;
    catch err
      if !strcmp(err.identifier, 'vx:vx_PeakPool:argument')
        rethrow(err);
      end
      has = false;
    end
  unwind_protect_cleanup
    setenv('VX_SIMD', old);
  end_unwind_protect
end
