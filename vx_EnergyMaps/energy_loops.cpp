// Built three times, for the baseline, AVX2 and AVX-512; VX_LOOPS names the
// set.
#include "vx_EnergyMaps/energy_loops.hpp"

#include <cstring>

#include "vx/lanes.hpp"

namespace vx::energy::VX_LOOPS {
namespace {

// Each lane is one output row, so lanes never mix.
using lanes::Lanes4;

#if defined(__AVX512F__) && defined(__GNUC__) && !defined(VX_PLAIN_LANES)
// Eight doubles in one 512-bit register, lane by lane as Lanes4.
typedef double Lanes8 __attribute__((vector_size(64)));
#endif

template <typename Lanes>
inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename Lanes>
inline void storeLanes(double* p, const Lanes& v) {
  std::memcpy(p, &v, sizeof v);
}

// Rows [r0, r0 + 4 * kWidth) of the column, those below height written:
// four registers of kWidth rows for each of the two sums.
template <typename Lanes, int kWidth>
inline void energyBlock(const double* const* columns, std::int32_t side, const double* even,
                        const double* odd, std::int32_t r0, std::int32_t height, float* out) {
  constexpr std::int32_t kRows = 4 * kWidth;
  Lanes e0 = {}, e1 = e0, e2 = e0, e3 = e0;
  Lanes o0 = e0, o1 = e0, o2 = e0, o3 = e0;
  for (std::int32_t j = 0; j < side; ++j) {
    const double* column = columns[j] + r0 + side - 1;
    const double* ej = even + static_cast<std::ptrdiff_t>(j) * side;
    const double* oj = odd + static_cast<std::ptrdiff_t>(j) * side;
    for (std::int32_t i = 0; i < side; ++i) {
      const double* v = column - i;
      const Lanes v0 = loadLanes<Lanes>(v), v1 = loadLanes<Lanes>(v + kWidth);
      const Lanes v2 = loadLanes<Lanes>(v + 2 * kWidth), v3 = loadLanes<Lanes>(v + 3 * kWidth);
      const double we = ej[i], wo = oj[i];
      e0 += we * v0;
      e1 += we * v1;
      e2 += we * v2;
      e3 += we * v3;
      o0 += wo * v0;
      o1 += wo * v1;
      o2 += wo * v2;
      o3 += wo * v3;
    }
  }
  // Stored one by one: gathered into an array first, GCC keeps the sums
  // in memory inside the loop instead of in registers.
  double energy[kRows];
  storeLanes(energy, e0 * e0 + o0 * o0);
  storeLanes(energy + kWidth, e1 * e1 + o1 * o1);
  storeLanes(energy + 2 * kWidth, e2 * e2 + o2 * o2);
  storeLanes(energy + 3 * kWidth, e3 * e3 + o3 * o3);
  const std::int32_t count = height - r0 < kRows ? height - r0 : kRows;
  for (std::int32_t k = 0; k < count; ++k) out[r0 + k] = static_cast<float>(energy[k]);
}

}  // namespace

static_assert(4 * 4 == kRowBlock, "a block of Lanes4 is kRowBlock rows");

void energyColumn(const double* const* columns, std::int32_t side, const double* even,
                  const double* odd, std::int32_t height, float* out) {
  std::int32_t r0 = 0;
#if defined(__AVX512F__) && defined(__GNUC__) && !defined(VX_PLAIN_LANES)
  // Blocks of 2 x kRowBlock rows in 512-bit registers while the block ends
  // inside the column (the values past it that a block may read are
  // kRowBlock - 1); then blocks of kRowBlock.
  for (; r0 + 2 * kRowBlock <= height; r0 += 2 * kRowBlock) {
    energyBlock<Lanes8, 8>(columns, side, even, odd, r0, height, out);
  }
#endif
  for (; r0 < height; r0 += kRowBlock) {
    energyBlock<Lanes4, 4>(columns, side, even, odd, r0, height, out);
  }
}

}  // namespace vx::energy::VX_LOOPS
