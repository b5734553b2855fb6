// The element-wise loops of the local normalisation, built once for each
// instruction set (see vx_add_module's LOOPS); the kernel picks one per call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::balance {

// One column of local means: means[r] for rows [rowFirst, rowEnd) from the
// integral columns right (q + w) and leftOf (q - w - 1), each with its
// leading zero, rows r + h and r - h - 1.
struct MeanColumn {
  const float* right = nullptr;
  const float* leftOf = nullptr;
  float* means = nullptr;
  std::ptrdiff_t rowFirst = 0;
  std::ptrdiff_t rowEnd = 0;
  std::ptrdiff_t halfRows = 0;
  std::int32_t halfCols = 0;
  std::int32_t numMaps = 1;
};

#define VX_DECLARE_BALANCE_LOOPS(set)                                             \
  namespace set {                                                                 \
  /* sum[i] = sum[i] + map[i] */                                                  \
  void addMap(float* sum, const float* map, std::ptrdiff_t count);                \
  void meanColumn(const MeanColumn& column);                                      \
  /* divisor[i] from localMean[i] (the same array) and the floor */               \
  void divisors(float* meanThenDivisor, std::ptrdiff_t count, double floorValue); \
  /* map[i] = map[i] / divisor[i] */                                              \
  void divideMap(float* map, const float* divisor, std::ptrdiff_t count);         \
  }
VX_DECLARE_BALANCE_LOOPS(baseline)
VX_DECLARE_BALANCE_LOOPS(avx2)
#undef VX_DECLARE_BALANCE_LOOPS

}  // namespace vx::balance
