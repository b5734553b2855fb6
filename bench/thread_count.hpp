// The settings a benchmark hands to a kernel: what a module call would read
// from the environment (VX_NUM_THREADS, VX_SIMD), or that with the thread
// count a benchmark names.
#pragma once

#include "vx/run_settings.hpp"

namespace vx::bench {

inline RunSettings runWithThreads(long long threads) {
  RunSettings run = runSettings();
  run.threads = static_cast<int>(threads);
  return run;
}

}  // namespace vx::bench
