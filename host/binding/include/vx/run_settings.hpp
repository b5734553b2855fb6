// What a module call runs with, read from the environment by the binding;
// kernels receive it and never read the environment themselves.
#pragma once

#include "vx/parallel.hpp"

namespace vx {

// The threads and loops this call runs with, read from the environment once
// per call: VX_NUM_THREADS when set (a whole number from 1 to 1024; anything
// else ends the call, EntryFailure of kind argument), otherwise the CPUs this
// process may run on; the baseline loops when
// VX_SIMD=sse2, otherwise AVX2 where the CPU has it.
RunSettings runSettings();

}  // namespace vx
