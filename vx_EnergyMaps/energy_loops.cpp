// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_EnergyMaps/energy_loops.hpp"

#include <cstring>

#include "vx/lanes.hpp"

namespace vx::energy::VX_LOOPS {

// Each lane is one output row, so lanes never mix.
using lanes::Lanes4;
using lanes::load4;
using lanes::store4;

void energyColumn(const double* const* columns, std::int32_t side, const double* even,
                  const double* odd, std::int32_t height, float* out) {
  for (std::int32_t r0 = 0; r0 < height; r0 += kRowBlock) {
    Lanes4 e0 = {0, 0, 0, 0}, e1 = e0, e2 = e0, e3 = e0;
    Lanes4 o0 = e0, o1 = e0, o2 = e0, o3 = e0;
    for (std::int32_t j = 0; j < side; ++j) {
      const double* column = columns[j] + r0 + side - 1;
      const double* ej = even + static_cast<std::ptrdiff_t>(j) * side;
      const double* oj = odd + static_cast<std::ptrdiff_t>(j) * side;
      for (std::int32_t i = 0; i < side; ++i) {
        const double* v = column - i;
        const Lanes4 v0 = load4(v), v1 = load4(v + 4), v2 = load4(v + 8), v3 = load4(v + 12);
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
    double energy[kRowBlock];
    store4(energy, e0 * e0 + o0 * o0);
    store4(energy + 4, e1 * e1 + o1 * o1);
    store4(energy + 8, e2 * e2 + o2 * o2);
    store4(energy + 12, e3 * e3 + o3 * o3);
    const std::int32_t count = height - r0 < kRowBlock ? height - r0 : kRowBlock;
    for (std::int32_t k = 0; k < count; ++k) out[r0 + k] = static_cast<float>(energy[k]);
  }
}

}  // namespace vx::energy::VX_LOOPS
