// Settings read from the process environment at every call (VX_NUM_THREADS,
// VX_SIMD, VX_MAX_BYTES).
#pragma once

#include <optional>
#include <string>

namespace vx {

// The value of an environment variable, or nothing when it is not set. On
// Windows this is the process's own environment (GetEnvironmentVariable),
// which a host changes during a session with SetEnvironmentVariable; the C
// library's getenv reads a copy taken when the process started.
std::optional<std::string> environmentValue(const char* name);

}  // namespace vx
