#include "vx_ValueBins/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <vector>

#include "vx/edition.hpp"
#include "vx/parallel.hpp"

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

// Whether the first `count` elements of two maps overlap anywhere.
bool anyMapsOverlap(const MapSet& maps, std::ptrdiff_t count) {
  std::vector<const float*> starts;
  for (const FloatMap& map : maps) starts.push_back(map.data());
  std::sort(starts.begin(), starts.end(), std::less<const float*>());
  for (std::size_t m = 1; m < starts.size(); ++m) {
    if (std::less<const float*>()(starts[m], starts[m - 1] + count)) return true;
  }
  return false;
}

// Below this many values a call stays on the calling thread.
constexpr std::ptrdiff_t kValuesWorthThreads = std::ptrdiff_t{1} << 16;
// Histograms with more bins than this are counted on the calling thread, so
// that the partial counts of the workers stay small.
constexpr std::int32_t kMostBinsForPartials = 1 << 16;

// The histogram's counts of the maps [first, last), added to `counts`.
std::int64_t countInto(const MapSet& maps, std::size_t first, std::size_t last, std::int64_t height,
                       std::int64_t rowBegin, std::int64_t rowEnd, std::int64_t colEnd,
                       float binWidth, std::int32_t numBins, std::int64_t* counts) {
  std::int64_t counted = 0;
  for (std::size_t m = first; m < last; ++m) {
    const float* values = maps[m].data();
    for (std::int64_t y = rowBegin; y < colEnd; ++y) {
      const float* column = values + y * height;
      for (std::int64_t x = rowBegin; x < rowEnd; ++x)
        ++counts[binOf(column[x], binWidth, numBins)];
      counted += rowEnd > rowBegin ? rowEnd - rowBegin : 0;
    }
  }
  return counted;
}

// Adds `count` ones to a bin, one at a time in single as the plain loop
// does; at once when every step is exact (a whole value within 2^24).
float addOnes(float bin, std::int64_t count) {
  constexpr float kExactLimit = 16777216.0f;
  if (bin == std::floor(bin) && bin >= -kExactLimit &&
      static_cast<double>(bin) + static_cast<double>(count) <= static_cast<double>(kExactLimit)) {
    return static_cast<float>(static_cast<double>(bin) + static_cast<double>(count));
  }
  for (std::int64_t c = 0; c < count; ++c) bin += 1.0f;
  return bin;
}

}  // namespace

void saturateMaps(const MapSet& maps, std::int32_t mapHeight, std::int32_t mapWidth,
                  float saturation, const RunSettings& run) {
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(mapHeight) * mapWidth;
  const auto saturateRange = [&](const FloatMap& map, std::ptrdiff_t begin, std::ptrdiff_t end) {
    float* m = map.data();
    for (std::ptrdiff_t i = begin; i < end; ++i) m[i] = saturated(m[i], saturation);
  };
  // Maps that share data are saturated once per map, in map order, so they
  // stay on the calling thread; disjoint maps go in blocks to workers.
  const auto total = static_cast<std::ptrdiff_t>(maps.size()) * count;
  if (total < kValuesWorthThreads || run.threads <= 1 || anyMapsOverlap(maps, count)) {
    for (const FloatMap& map : maps) saturateRange(map, 0, count);
    return;
  }
  constexpr std::ptrdiff_t kBlock = std::ptrdiff_t{1} << 14;
  const std::ptrdiff_t blocks = (count + kBlock - 1) / kBlock;
  parallelFor(static_cast<std::ptrdiff_t>(maps.size()) * blocks, 1, run.threads,
              [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                for (std::ptrdiff_t item = begin; item < end; ++item) {
                  const std::ptrdiff_t first = (item % blocks) * kBlock;
                  saturateRange(vx::at(maps, item / blocks), first,
                                std::min(count, first + kBlock));
                }
              });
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
                         float* histogram, const RunSettings& run) {
  // Rows border .. mapHeight - border - 2 and the same for columns, both
  // ends included; formed in 64 bits so no bound can overflow.
  const std::int64_t rowEnd = std::int64_t{mapHeight} - border - 1;
  const std::int64_t colEnd = std::int64_t{mapWidth} - border - 1;
  const std::ptrdiff_t height = mapHeight;
  // A count of 64 bits: 32 would overflow on more than 2^31 values.
  std::int64_t counted = 0;
  const std::int64_t interior =
      std::max<std::int64_t>(0, rowEnd - border) * std::max<std::int64_t>(0, colEnd - border);
  const int threads = std::min<std::int64_t>(run.threads, static_cast<std::int64_t>(maps.size()));
  std::vector<std::vector<std::int64_t>> partial;
  if (threads > 1 && numBins <= kMostBinsForPartials &&
      interior * static_cast<std::int64_t>(maps.size()) >= kValuesWorthThreads) {
    try {
      partial.assign(static_cast<std::size_t>(threads),
                     std::vector<std::int64_t>(static_cast<std::size_t>(numBins), 0));
    } catch (const std::bad_alloc&) {
      partial.clear();  // not enough memory for the partial counts: count in place
    }
  }
  if (interior == 0) {
    // Nothing to count: a map of no elements may still have 2^31 columns,
    // which the loops below would step through one by one.
  } else if (partial.empty()) {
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
  } else {
    // Each worker counts its maps into its own integer counts; the counts are
    // merged exactly and each bin then receives its ones as the plain loop
    // would have added them.
    const std::size_t grain =
        (maps.size() + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
    std::vector<std::int64_t> countedBy(partial.size(), 0);
    parallelFor(static_cast<std::ptrdiff_t>(maps.size()), static_cast<std::ptrdiff_t>(grain),
                threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                  const auto part = static_cast<std::size_t>(begin) / grain;
                  countedBy[part] = countInto(maps, static_cast<std::size_t>(begin),
                                              static_cast<std::size_t>(end), height, border, rowEnd,
                                              colEnd, binWidth, numBins, partial[part].data());
                });
    for (const std::int64_t c : countedBy) counted += c;
    for (std::int32_t k = 0; k < numBins; ++k) {
      std::int64_t ones = 0;
      for (const auto& counts : partial) ones += vx::at(counts, k);
      histogram[k] = addOnes(histogram[k], ones);
    }
  }
  // Default edition: the product rounded to single, then a single quotient.
  // 32-bit edition: the product kept in double, the quotient rounded once.
  const Intermediate norm =
      static_cast<Intermediate>(static_cast<float>(counted)) * static_cast<Intermediate>(binWidth);
  for (std::int32_t k = 0; k < numBins; ++k) {
    histogram[k] = static_cast<float>(static_cast<Intermediate>(histogram[k]) / norm);
  }
}

}  // namespace vx::bins
