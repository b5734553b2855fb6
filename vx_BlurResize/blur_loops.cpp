// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_BlurResize/blur_loops.hpp"

#include <cstring>

#include "vx/lanes.hpp"

namespace vx::resize::VX_LOOPS {

// Each lane is one blurred pixel, so lanes never mix.
using lanes::Lanes4;
using lanes::load4;
using lanes::store4;

void blurLanes(const double* const* const* column, const double* g, std::int32_t n,
               std::ptrdiff_t k1Step, double* out) {
  static_assert(kLanes == 8 && kColumnsAtOnce == 4, "the loop holds 4 columns of 8 lanes");
  Lanes4 a0 = {0, 0, 0, 0}, a1 = a0, b0 = a0, b1 = a0, c0 = a0, c1 = a0, d0 = a0, d1 = a0;
  for (std::int32_t k2 = 0; k2 < n; ++k2) {
    const double* pa = column[0][k2];
    const double* pb = column[1][k2];
    const double* pc = column[2][k2];
    const double* pd = column[3][k2];
    const double g2 = g[k2];
    for (std::int32_t k1 = 0; k1 < n; ++k1) {
      const double w = g[k1] * g2;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(k1) * k1Step;
      a0 += w * load4(pa + at);
      a1 += w * load4(pa + at + 4);
      b0 += w * load4(pb + at);
      b1 += w * load4(pb + at + 4);
      c0 += w * load4(pc + at);
      c1 += w * load4(pc + at + 4);
      d0 += w * load4(pd + at);
      d1 += w * load4(pd + at + 4);
    }
  }
  // Stored one by one: gathered into an array first, GCC keeps the sums in
  // memory inside the loop instead of in registers.
  store4(out, a0);
  store4(out + 4, a1);
  store4(out + 8, b0);
  store4(out + 12, b1);
  store4(out + 16, c0);
  store4(out + 20, c1);
  store4(out + 24, d0);
  store4(out + 28, d1);
}

}  // namespace vx::resize::VX_LOOPS
