// Built twice, for the baseline and for AVX2; VX_LOOPS names the set. The
// loops are plain: each element gets its own operations in the written
// order, so the vectorised forms round exactly as the scalar one.
#include "vx_RegionBalance/balance_loops.hpp"

#include "vx_RegionBalance/balance_steps.hpp"

namespace vx::balance::VX_LOOPS {

void addMap(float* __restrict sum, const float* __restrict map, std::ptrdiff_t count) {
  for (std::ptrdiff_t i = 0; i < count; ++i) sum[i] = sum[i] + map[i];
}

void meanColumn(const MeanColumn& c) {
  const float* __restrict right = c.right;
  const float* __restrict leftOf = c.leftOf;
  float* __restrict means = c.means;
  const std::ptrdiff_t h = c.halfRows;
  const auto halfRows = static_cast<std::int32_t>(h);
  for (std::ptrdiff_t r = c.rowFirst; r < c.rowEnd; ++r) {
    const Intermediate sum =
        windowSum(right[r + h + 1], right[r - h], leftOf[r + h + 1], leftOf[r - h]);
    means[r] = meanOf(sum, halfRows, c.halfCols, c.numMaps);
  }
}

void divisors(float* meanThenDivisor, std::ptrdiff_t count, double floorValue) {
  for (std::ptrdiff_t i = 0; i < count; ++i)
    meanThenDivisor[i] = divisorOf(meanThenDivisor[i], floorValue);
}

void divideMap(float* __restrict map, const float* __restrict divisor, std::ptrdiff_t count) {
  for (std::ptrdiff_t i = 0; i < count; ++i) map[i] = map[i] / divisor[i];
}

}  // namespace vx::balance::VX_LOOPS
