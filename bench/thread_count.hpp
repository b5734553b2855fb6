// The settings a benchmark hands to a kernel: what a module call would read
// from the environment (VX_NUM_THREADS, VX_SIMD), or that with the thread
// count a benchmark names, and the thread counts the threaded benchmarks run.
#pragma once

#include <benchmark/benchmark.h>

#include "vx/run_settings.hpp"

namespace vx::bench {

inline RunSettings runWithThreads(long long threads) {
  RunSettings run = runSettings();
  run.threads = static_cast<int>(threads);
  return run;
}

// A threaded benchmark at 1, 2, 4 and 8 threads (its argument), timed by the
// wall clock in milliseconds: with BENCHMARK(X)->Apply(acrossThreadCounts).
inline void acrossThreadCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace vx::bench
