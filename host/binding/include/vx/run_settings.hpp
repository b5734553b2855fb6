// What a module call runs with, read from the environment by the binding;
// kernels receive it and never read the environment themselves.
#pragma once

#include <string>

#include "vx/parallel.hpp"

namespace vx {

// The threads and loops this call runs with, read from the environment once
// per call: VX_NUM_THREADS when set (a whole number from 1 to 1024; anything
// else ends the call, EntryFailure of kind argument), otherwise the CPUs this
// process may run on; the loops VX_SIMD names when set (sse2, avx2 or
// avx512; a path the CPU lacks or any other value ends the call likewise),
// otherwise the best path the CPU has.
RunSettings runSettings();

// The path VX_SIMD names on a CPU whose best path is `best`: sse2, avx2 or
// avx512. A path beyond `best`, or a name of none, ends the call
// (EntryFailure of kind argument): a test or comparison that asks for a
// path must get that path.
InstructionSet namedInstructionSet(const std::string& name, InstructionSet best);

}  // namespace vx
