// The one place a module call reads VX_NUM_THREADS and VX_SIMD.
#include "vx/run_settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "vx/binding.hpp"
#include "vx/environment.hpp"

namespace vx {

InstructionSet namedInstructionSet(const std::string& name, InstructionSet best) {
  for (const InstructionSet path :
       {InstructionSet::kBaseline, InstructionSet::kAvx2, InstructionSet::kAvx512}) {
    if (name != instructionSetName(path)) continue;
    // Each path includes the ones before it, so the CPU has every path up
    // to its best.
    if (path <= best) return path;
    throw EntryFailure(ErrorKind::kArgument, "VX_SIMD is \"" + name + "\": this CPU has no " +
                                                 name + " (its best path is " +
                                                 instructionSetName(best) + ")");
  }
  throw EntryFailure(ErrorKind::kArgument, "VX_SIMD is \"" + name +
                                               "\": expected sse2, avx2 or avx512 (this CPU's "
                                               "best path is " +
                                               instructionSetName(best) + ")");
}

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
  const std::optional<std::string> simdSetting = environmentValue("VX_SIMD");
  if (simdSetting && !simdSetting->empty())
    run.instructions = namedInstructionSet(*simdSetting, bestInstructionSet());
  return run;
}

}  // namespace vx
