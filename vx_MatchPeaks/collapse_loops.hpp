// The hot loop of the collapse onto the reference grid, built once for each
// instruction set (see vx_add_module's LOOPS); the kernel picks one per call.
#pragma once

#include <cstdint>

namespace vx::peaks {

// One reference column's cells against one map's column: reference row y
// reads column[rowOf[y]] (or column[y] when `direct`), and takes the value
// with its template and resolution where it is strictly greater than the
// best so far. Returns whether any value read was above 1000.
struct ReferenceColumn {
  float* bestScore = nullptr;
  std::int32_t* bestTemplate = nullptr;
  std::int32_t* bestResolution = nullptr;
  std::int32_t height = 0;
};

#define VX_DECLARE_COLLAPSE_LOOPS(set)                                          \
  namespace set {                                                               \
  bool keepBetter(const float* column, const std::int32_t* rowOf, bool direct,  \
                  const ReferenceColumn& to, std::int32_t iT, std::int32_t iR); \
  }
VX_DECLARE_COLLAPSE_LOOPS(baseline)
VX_DECLARE_COLLAPSE_LOOPS(avx2)
#undef VX_DECLARE_COLLAPSE_LOOPS

}  // namespace vx::peaks
