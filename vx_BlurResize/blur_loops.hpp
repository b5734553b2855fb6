// The hot loop of the blur, built once for each instruction set (see
// vx_add_module's LOOPS); the kernel picks one set per call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::resize {

// Blurred pixels are worked out for this many rows (lanes) and columns at a
// time.
constexpr std::int32_t kLanes = 8;
constexpr std::int32_t kColumnsAtOnce = 4;

// Blurs kLanes rows at kColumnsAtOnce columns. For column m, column[m][k2]
// points at the kLanes pixels (side by side) that the weight g(0) * g(k2)
// meets; those of g(k1) * g(k2) start k1 * k1Step values further on. Sums
// start from 0, k2 outer, k1 inner; out[m * kLanes + lane] gets them.
//
// blurPairs does the same where the lanes are four pairs of neighbouring
// rows, read where they lie in the image: for column m, column[m][k2] is
// the image column that g(k2) meets, and lanes 2q and 2q + 1 meet, for
// g(k1) * g(k2), its values at pairAt[q] - k1 and the one after it.
#define VX_DECLARE_BLUR_LOOPS(set)                                                    \
  namespace set {                                                                     \
  void blurLanes(const double* const* const* column, const double* g, std::int32_t n, \
                 std::ptrdiff_t k1Step, double* out);                                 \
  void blurPairs(const double* const* const* column, const std::ptrdiff_t* pairAt,    \
                 const double* g, std::int32_t n, double* out);                       \
  }
VX_DECLARE_BLUR_LOOPS(baseline)
VX_DECLARE_BLUR_LOOPS(avx2)
#undef VX_DECLARE_BLUR_LOOPS

}  // namespace vx::resize
