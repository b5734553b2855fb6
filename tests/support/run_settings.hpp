// Runs a check under every thread count and instruction set a kernel must
// give identical bits for: VX_NUM_THREADS 1, 2 and 7, each with the forced
// SSE2 baseline (VX_SIMD=sse2) and with the CPU's own choice (AVX2 where
// the CPU has it). The environment is restored afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include "vx/parallel.hpp"

namespace vx::testing {

template <typename Check>
void forEachRunSetting(Check&& check) {
  const char* keptThreads = std::getenv("VX_NUM_THREADS");
  const char* keptSimd = std::getenv("VX_SIMD");
  const std::string threadsBefore = keptThreads ? keptThreads : "";
  const std::string simdBefore = keptSimd ? keptSimd : "";
  for (const char* threads : {"1", "2", "7"}) {
    for (const char* simd : {"sse2", "native"}) {
      setenv("VX_NUM_THREADS", threads, 1);
      setenv("VX_SIMD", simd, 1);
      const bool avx2 = instructionSet() == InstructionSet::kAvx2;
      check(std::string("threads ") + threads + (avx2 ? ", avx2" : ", baseline"));
    }
  }
  if (keptThreads) setenv("VX_NUM_THREADS", threadsBefore.c_str(), 1); else unsetenv("VX_NUM_THREADS");
  if (keptSimd) setenv("VX_SIMD", simdBefore.c_str(), 1); else unsetenv("VX_SIMD");
}

}  // namespace vx::testing
