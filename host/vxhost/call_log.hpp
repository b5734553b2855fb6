// A record of module calls, for comparing two builds of the modules (Linux
// and Windows, say) on the same calls. When the environment variable
// VX_CALL_LOG names a file, the driver appends one line per call:
//
//   <module> <arguments before> <arguments after> <outcome>
//
// each a 64-bit digest in hex: of the arguments as passed, of the same
// arguments when the call has returned (so writes in place are compared
// too), and of what the call gave back: its result slots or its error
// identifier and text, and its console text. Digests cover class, dimensions, field names and
// bytes, with sizes as 64-bit numbers, so 32-bit and 64-bit hosts agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/host.hpp"

namespace vx::calllog {

// Whether calls are being recorded (VX_CALL_LOG is set and not empty).
bool enabled();
std::uint64_t digestOf(const std::vector<const mxArray*>& arrays);
void record(const std::string& module, std::uint64_t argumentsBefore,
            const std::vector<const mxArray*>& arguments, const CallResult& result);

}  // namespace vx::calllog
