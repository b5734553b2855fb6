// The two editions of every module.
//
// The default edition reproduces the 64-bit deliverables, which round every
// single-precision operation to single. The 32-bit edition (built with
// VX_EDITION32) reproduces the 32-bit deliverables, which form a few listed
// intermediate steps at double precision and round once when they store the
// result. Kernels write those steps in the type `Intermediate`; everything
// else is the same source in both editions.
#pragma once

#include <type_traits>

namespace vx {

#if defined(VX_EDITION32)
inline constexpr bool kEdition32 = true;
inline constexpr const char* kEditionName = "edition32";
#else
inline constexpr bool kEdition32 = false;
inline constexpr const char* kEditionName = "edition64";
#endif

// Precision of the steps that the 32-bit edition keeps wide: single in the
// default edition (every operation rounded), double in the 32-bit edition.
using Intermediate = std::conditional_t<kEdition32, double, float>;

}  // namespace vx
