// The arithmetic of one position of the local normalisation, shared by the
// kernel and its loops so that both forms run the same operations.
#pragma once

#include <cstdint>

#include "vx/edition.hpp"

namespace vx::balance {

// The four-term integral update ((up + left) - upLeft) + s: every operation
// rounded to single in the default edition, one rounding at the end in the
// 32-bit edition.
inline float integralUpdate(float up, float left, float upLeft, float s) {
  const Intermediate v = ((static_cast<Intermediate>(up) + static_cast<Intermediate>(left)) -
                          static_cast<Intermediate>(upLeft)) +
                         static_cast<Intermediate>(s);
  return static_cast<float>(v);
}

// The window sum ((a - b) - c) + d from the integral values at the window's
// lower-right corner a, above it b, left of it c and above-left d. The
// 32-bit edition keeps it in double for the divisions that follow.
inline Intermediate windowSum(float a, float b, float c, float d) {
  return ((static_cast<Intermediate>(a) - static_cast<Intermediate>(b)) -
          static_cast<Intermediate>(c)) +
         static_cast<Intermediate>(d);
}

// The mean: the window sum widened to double, divided by the window's rows,
// then its columns, then the map count, each in double; rounded to single.
inline float meanOf(Intermediate sum, std::int32_t halfRows, std::int32_t halfCols,
                    std::int32_t numMaps) {
  const double rows = 2.0 * static_cast<double>(halfRows) + 1.0;
  const double cols = 2.0 * static_cast<double>(halfCols) + 1.0;
  const double mean = ((static_cast<double>(sum) / rows) / cols) / static_cast<double>(numMaps);
  return static_cast<float>(mean);
}

// The divisor at one position: its local mean when that (widened) is above
// floorValue, otherwise floorValue rounded to single.
inline float divisorOf(float localMean, double floorValue) {
  return static_cast<double>(localMean) > floorValue ? localMean : static_cast<float>(floorValue);
}

}  // namespace vx::balance
