// Runs a check under every thread count and instruction set a kernel must
// give identical bits for: 1, 2 and 7 threads, each with the SSE2 baseline
// and with the CPU's own choice (AVX2 where the CPU has it). The check gets
// a label for its messages and the settings to hand to the kernel.
#pragma once

#include <string>

#include "vx/parallel.hpp"

namespace vx::testing {

template <typename Check>
void forEachRunSetting(Check&& check) {
  for (const int threads : {1, 2, 7}) {
    for (const InstructionSet instructions : {InstructionSet::kBaseline, bestInstructionSet()}) {
      const RunSettings run{threads, instructions};
      check("threads " + std::to_string(threads) + (run.avx2() ? ", avx2" : ", baseline"), run);
    }
  }
}

}  // namespace vx::testing
