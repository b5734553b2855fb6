// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_BlurResize/blur_loops.hpp"

#include <cstring>

#include "vx/lanes.hpp"

namespace vx::resize::VX_LOOPS {

// Each lane is one blurred pixel, so lanes never mix.
using lanes::Lanes4;
using lanes::load4;
using lanes::store4;

namespace {

// Lanes 0 and 1 from p, lanes 2 and 3 from q. (Copied into the vector's
// bytes instead, the halves were stored and the vector loaded back whole,
// which the CPU cannot forward: several times slower.)
inline Lanes4 loadPairs(const double* p, const double* q) {
#if defined(__GNUC__) && !defined(VX_PLAIN_LANES)
  typedef double Lanes2 __attribute__((vector_size(16)));
  Lanes2 low, high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, q, sizeof high);
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
#else
  return Lanes4{{p[0], p[1], q[0], q[1]}};
#endif
}

// The sums of both loops: load(p, k1, half) gives lanes 4 * half to
// 4 * half + 3 of the column p points at (column[m][k2]) for g(k1).
template <typename Load>
inline void blurColumns(const double* const* const* column, const double* g, std::int32_t n,
                        double* out, const Load& load) {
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
      a0 += w * load(pa, k1, 0);
      a1 += w * load(pa, k1, 1);
      b0 += w * load(pb, k1, 0);
      b1 += w * load(pb, k1, 1);
      c0 += w * load(pc, k1, 0);
      c1 += w * load(pc, k1, 1);
      d0 += w * load(pd, k1, 0);
      d1 += w * load(pd, k1, 1);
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

}  // namespace

void blurLanes(const double* const* const* column, const double* g, std::int32_t n,
               std::ptrdiff_t k1Step, double* out) {
  blurColumns(column, g, n, out, [k1Step](const double* p, std::int32_t k1, int half) {
    return load4(p + static_cast<std::ptrdiff_t>(k1) * k1Step + 4 * half);
  });
}

void blurPairs(const double* const* const* column, const std::ptrdiff_t* pairAt, const double* g,
               std::int32_t n, double* out) {
  const std::ptrdiff_t p0 = pairAt[0], p1 = pairAt[1], p2 = pairAt[2], p3 = pairAt[3];
  blurColumns(column, g, n, out, [=](const double* p, std::int32_t k1, int half) {
    return half == 0 ? loadPairs(p + p0 - k1, p + p1 - k1) : loadPairs(p + p2 - k1, p + p3 - k1);
  });
}

}  // namespace vx::resize::VX_LOOPS
