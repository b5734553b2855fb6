// The one place a module call reads VX_NUM_THREADS and VX_SIMD.
#include "vx/run_settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vx/binding.hpp"

namespace vx {

RunSettings runSettings() {
  RunSettings run = machineSettings();
  const char* threads = std::getenv("VX_NUM_THREADS");
  if (threads != nullptr && *threads != '\0') {
    // Anything but a whole number in range ends the call, as a bad
    // VX_MAX_BYTES does, instead of quietly running on every CPU.
    constexpr long kMostThreads = 1024;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(threads, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == threads || *end != '\0' || errno == ERANGE || value < 1 || value > kMostThreads) {
      throw EntryFailure(ErrorKind::kArgument,
                         std::string("VX_NUM_THREADS is \"") + threads +
                             "\": expected a whole number of threads from 1 to " +
                             std::to_string(kMostThreads));
    }
    run.threads = static_cast<int>(value);
  }
  const char* simd = std::getenv("VX_SIMD");
  const bool baseline = simd != nullptr && std::strcmp(simd, "sse2") == 0;
  if (baseline) run.instructions = InstructionSet::kBaseline;
  return run;
}

}  // namespace vx
