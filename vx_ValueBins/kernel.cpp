#include "vx_ValueBins/kernel.hpp"

#include <cmath>
#include <cstddef>

#include "vx/edition.hpp"

namespace vx::bins {
namespace {

// S * tanh(r / S) in the written order: r times -2, divided by S, exp,
// plus 1, 2 divided by that, minus 1, times S, all in double.
float saturated(float r, float saturation) {
  const double s = static_cast<double>(saturation);
  const double e = std::exp((static_cast<double>(r) * -2.0) / s);
  return static_cast<float>(((2.0 / (e + 1.0)) - 1.0) * s);
}

// floor(q) in single without a library call: numerically equal to
// std::floor for every q (a floor of -0 may come back as +0, which bins alike).
float floorSingle(float q) {
  // Whole already (|q| >= 2^23), infinite or NaN: the floor is q itself.
  if (!(std::fabs(q) < 8388608.0f)) return q;
  const float t = static_cast<float>(static_cast<std::int32_t>(q));  // toward zero, exact
  return t > q ? t - 1.0f : t;
}

}  // namespace

void saturateMaps(const MapSet& maps, std::int32_t mapHeight, std::int32_t mapWidth,
                  float saturation) {
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(mapHeight) * mapWidth;
  for (const FloatMap& map : maps) {
    float* m = map.data();
    for (std::ptrdiff_t i = 0; i < count; ++i) m[i] = saturated(m[i], saturation);
  }
}

std::int32_t binOf(float v, float binWidth, std::int32_t numBins) {
  const float last = static_cast<float>(numBins - 1);
  const float q = v / binWidth;
  const float b = floorSingle(q);
  // Only b < last keeps its floor; last also takes b >= last and NaN.
  // A negative floor has no bin of its own and is counted in bin 0.
  const float kept = b < last ? b : last;
  if (kept < 0.0f) return 0;
  // With more than 2^24 bins `last` is rounded and may pass numBins - 1.
  const auto index = static_cast<std::int64_t>(kept);
  return index < numBins - 1 ? static_cast<std::int32_t>(index) : numBins - 1;
}

void accumulateHistogram(const MapSet& maps, std::int32_t mapHeight, std::int32_t mapWidth,
                         std::int32_t border, float binWidth, std::int32_t numBins,
                         float* histogram) {
  // Rows border .. mapHeight - border - 2 and the same for columns, both
  // ends included; formed in 64 bits so no bound can overflow.
  const std::int64_t rowEnd = std::int64_t{mapHeight} - border - 1;
  const std::int64_t colEnd = std::int64_t{mapWidth} - border - 1;
  const std::ptrdiff_t height = mapHeight;
  // A count of 64 bits: 32 would overflow on more than 2^31 values.
  std::int64_t counted = 0;
  for (const FloatMap& map : maps) {
    const float* m = map.data();
    for (std::int64_t y = border; y < colEnd; ++y) {
      const float* column = m + y * height;
      for (std::int64_t x = border; x < rowEnd; ++x) {
        histogram[binOf(column[x], binWidth, numBins)] += 1.0f;
        ++counted;
      }
    }
  }
  // Default edition: the product rounded to single, then a single quotient.
  // 32-bit edition: the product kept in double, the quotient rounded once.
  const Intermediate norm = static_cast<Intermediate>(static_cast<float>(counted)) *
                            static_cast<Intermediate>(binWidth);
  for (std::int32_t k = 0; k < numBins; ++k) {
    histogram[k] = static_cast<float>(static_cast<Intermediate>(histogram[k]) / norm);
  }
}

}  // namespace vx::bins
