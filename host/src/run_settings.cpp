// The one place a module call reads VX_NUM_THREADS and VX_SIMD.
#include "vx/run_settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx {

RunSettings runSettings() {
  RunSettings run = machineSettings();
  const char* threads = std::getenv("VX_NUM_THREADS");
  if (threads != nullptr && *threads != '\0') {
    char* end = nullptr;
    const long value = std::strtol(threads, &end, 10);
    // The whole text must be a decimal number of at least 1; "8x" or "0" keeps the machine's
    // count. Capping happens while the value is still a long, so 5000 becomes 1024 before
    // narrowing to int.
    if (*end == '\0' && value >= 1) run.threads = static_cast<int>(std::min<long>(value, 1024));
  }
  const char* simd = std::getenv("VX_SIMD");
  const bool baseline = simd != nullptr && std::strcmp(simd, "sse2") == 0;
  if (baseline) run.instructions = InstructionSet::kBaseline;
  return run;
}

}  // namespace vx
