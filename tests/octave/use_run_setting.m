## where = use_run_setting(setting)
##
## Sets VX_NUM_THREADS and VX_SIMD to SETTING, a column of run_settings(),
## and returns 'threads N, simd "PATH"' for the test's messages. The caller
## keeps the old values and puts them back.
function where = use_run_setting(setting)
  setenv('VX_NUM_THREADS', setting{1});
  setenv('VX_SIMD', setting{2});
  where = sprintf('threads %s, simd "%s"', setting{1}, setting{2});
end
