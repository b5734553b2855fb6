// The one place a module call reads VX_NUM_THREADS and VX_SIMD.
#include "vx/run_settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "vx/binding.hpp"
#include "vx/environment.hpp"

namespace vx {

RunSettings runSettings() {
  RunSettings run = machineSettings();
  const std::optional<std::string> threadSetting = environmentValue("VX_NUM_THREADS");
  if (threadSetting && !threadSetting->empty()) {
    const char* threads = threadSetting->c_str();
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
  if (environmentValue("VX_SIMD") == "sse2") run.instructions = InstructionSet::kBaseline;
  return run;
}

}  // namespace vx
