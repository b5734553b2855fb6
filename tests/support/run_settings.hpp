// Runs a check under every thread count and instruction set a kernel must
// give identical bits for: 1, 2 and 7 threads, each with the SSE2 baseline,
// AVX2 and AVX-512 (a path the CPU lacks is left out, and said so once on
// the test's output). The check gets a label for its messages and the
// settings to hand to the kernel.
#pragma once

#include <iostream>
#include <string>

#include "vx/parallel.hpp"

namespace vx::testing {

template <typename Check>
void forEachRunSetting(Check&& check) {
  static bool toldMissing = false;
  for (const int threads : {1, 2, 7}) {
    for (const InstructionSet instructions :
         {InstructionSet::kBaseline, InstructionSet::kAvx2, InstructionSet::kAvx512}) {
      if (!cpuHas(instructions)) {
        if (!toldMissing) {
          std::cout << "[ SKIPPED  ] the " << instructionSetName(instructions)
                    << " path: this CPU has none\n";
        }
        continue;
      }
      const RunSettings run{threads, instructions};
      check("threads " + std::to_string(threads) + ", " + instructionSetName(instructions), run);
    }
  }
  toldMissing = true;
}

}  // namespace vx::testing
