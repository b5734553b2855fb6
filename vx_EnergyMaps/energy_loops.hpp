// The hot loop of the energy maps, built once for each instruction set,
// AVX-512 included (see vx_add_module's LOOPS); the kernel picks one set
// per call.
#pragma once

#include <cstdint>

namespace vx::energy {

// Rows are worked out this many at a time; an extended column must have
// this many readable values past its last one.
constexpr std::int32_t kRowBlock = 16;

// One output column of one orientation. columns[j] is the extended input
// column the filters' column j meets (height + side - 1 values, and
// kRowBlock - 1 more that may be read); even and odd are side x side in
// column order; out gets height singles.
#define VX_DECLARE_ENERGY_LOOPS(set)                                                     \
  namespace set {                                                                        \
  void energyColumn(const double* const* columns, std::int32_t side, const double* even, \
                    const double* odd, std::int32_t height, float* out);                 \
  }
VX_DECLARE_ENERGY_LOOPS(baseline)
VX_DECLARE_ENERGY_LOOPS(avx2)
VX_DECLARE_ENERGY_LOOPS(avx512)
#undef VX_DECLARE_ENERGY_LOOPS

}  // namespace vx::energy
