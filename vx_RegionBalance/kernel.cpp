#include "vx_RegionBalance/kernel.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vx/edition.hpp"

namespace vx::balance {
namespace {

// maxMean before any interior position is seen.
constexpr float kLowestMean = -1e10f;

struct Interior {
  std::int32_t rowFirst = 0;
  std::int32_t rowEnd = 0;  // exclusive
  std::int32_t colFirst = 0;
  std::int32_t colEnd = 0;  // exclusive
  bool empty = true;
};

Interior interiorOf(std::int32_t mapHeight, std::int32_t mapWidth, std::int32_t margin,
                    std::int32_t halfRows, std::int32_t halfCols) {
  // Formed in 64 bits: margin + halfRows may pass the 32-bit range.
  const std::int64_t rowFirst = std::int64_t{margin} + halfRows;
  const std::int64_t rowEnd = std::int64_t{mapHeight} - margin - halfRows;
  const std::int64_t colFirst = std::int64_t{margin} + halfCols;
  const std::int64_t colEnd = std::int64_t{mapWidth} - margin - halfCols;
  Interior in;
  in.empty = rowFirst >= rowEnd || colFirst >= colEnd;
  if (!in.empty) {
    in.rowFirst = static_cast<std::int32_t>(rowFirst);
    in.rowEnd = static_cast<std::int32_t>(rowEnd);
    in.colFirst = static_cast<std::int32_t>(colFirst);
    in.colEnd = static_cast<std::int32_t>(colEnd);
  }
  return in;
}

// The four-term integral update ((up + left) - upLeft) + s: every operation
// rounded to single in the default edition, one rounding at the end in the
// 32-bit edition.
float integralUpdate(float up, float left, float upLeft, float s) {
  const Intermediate v = ((static_cast<Intermediate>(up) + static_cast<Intermediate>(left)) -
                          static_cast<Intermediate>(upLeft)) +
                         static_cast<Intermediate>(s);
  return static_cast<float>(v);
}

// The window sum ((a - b) - c) + d from the integral values at the window's
// lower-right corner a, above it b, left of it c and above-left d. The
// 32-bit edition keeps it in double for the divisions that follow.
Intermediate windowSum(float a, float b, float c, float d) {
  return ((static_cast<Intermediate>(a) - static_cast<Intermediate>(b)) -
          static_cast<Intermediate>(c)) +
         static_cast<Intermediate>(d);
}

// The mean: the window sum widened to double, divided by the window's rows,
// then its columns, then the map count, each in double; rounded to single.
float meanOf(Intermediate sum, std::int32_t halfRows, std::int32_t halfCols, std::int32_t numMaps) {
  const double rows = 2.0 * static_cast<double>(halfRows) + 1.0;
  const double cols = 2.0 * static_cast<double>(halfCols) + 1.0;
  const double mean = ((static_cast<double>(sum) / rows) / cols) / static_cast<double>(numMaps);
  return static_cast<float>(mean);
}

// The divisor at one position: its local mean when that (widened) is above
// floorValue, otherwise floorValue rounded to single.
float divisorOf(float localMean, double floorValue) {
  return static_cast<double>(localMean) > floorValue ? localMean : static_cast<float>(floorValue);
}

}  // namespace

void divideByLocalMean(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                       std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                       std::int32_t halfCols, double floorRatio) {
  // The maps are left alone when the interior is empty, so nothing below is needed.
  const Interior in = interiorOf(mapHeight, mapWidth, margin, halfRows, halfCols);
  if (in.empty) return;

  const std::ptrdiff_t height = mapHeight;
  const std::ptrdiff_t count = height * static_cast<std::ptrdiff_t>(mapWidth);

  // Sum map, map by map: each position still adds the maps in map order.
  // The working maps never share memory with the caller's maps, which lets
  // the element-wise passes run several elements at a time (each element
  // still gets the same single operation).
  std::vector<float> work(static_cast<std::size_t>(count), 0.0f);
  for (std::int32_t k = 0; k < numMaps; ++k) {
    const float* __restrict m = maps[static_cast<std::size_t>(k)].data();
    float* __restrict s = work.data();
    for (std::ptrdiff_t i = 0; i < count; ++i) s[i] = s[i] + m[i];
  }

  // Integral map with one leading row and column of zeros: entry
  // (r + 1) + (q + 1) * stride holds I(r, q), and I at row or column -1 is 0.
  const std::ptrdiff_t stride = height + 1;
  std::vector<float> integral(static_cast<std::size_t>(stride * (mapWidth + 1)), 0.0f);
  for (std::ptrdiff_t q = 0; q < mapWidth; ++q) {
    const float* s = work.data() + q * height;
    float* column = integral.data() + (q + 1) * stride + 1;
    const float* left = column - stride;
    if (q == 0) {
      column[0] = s[0];
      for (std::ptrdiff_t r = 1; r < height; ++r) column[r] = s[r] + column[r - 1];
    } else {
      column[0] = s[0] + left[0];
      for (std::ptrdiff_t r = 1; r < height; ++r) {
        column[r] = integralUpdate(column[r - 1], left[r], left[r - 1], s[r]);
      }
    }
  }

  // The sum map is spent; its storage now holds the local means.
  std::vector<float>& localMean = work;
  const std::ptrdiff_t h = halfRows;
  const std::ptrdiff_t w = halfCols;
  float maxMean = kLowestMean;
  for (std::ptrdiff_t q = in.colFirst; q < in.colEnd; ++q) {
    // Integral columns q + w and q - w - 1, rows r + h and r - h - 1.
    const float* right = integral.data() + (q + w + 1) * stride;
    const float* leftOf = integral.data() + (q - w) * stride;
    float* means = localMean.data() + q * height;
    for (std::ptrdiff_t r = in.rowFirst; r < in.rowEnd; ++r) {
      const Intermediate sum = windowSum(right[r + h + 1], right[r - h], leftOf[r + h + 1], leftOf[r - h]);
      const float mean = meanOf(sum, halfRows, halfCols, numMaps);
      means[r] = mean;
      if (mean > maxMean) maxMean = mean;
    }
  }

  // Border: rows above and below the interior repeat its first and last
  // rows, then columns left and right of it repeat its first and last columns.
  for (std::ptrdiff_t q = in.colFirst; q < in.colEnd; ++q) {
    float* means = localMean.data() + q * height;
    std::fill(means, means + in.rowFirst, means[in.rowFirst]);
    std::fill(means + in.rowEnd, means + height, means[in.rowEnd - 1]);
  }
  const float* firstColumn = localMean.data() + in.colFirst * height;
  const float* lastColumn = localMean.data() + (in.colEnd - 1) * height;
  for (std::ptrdiff_t q = 0; q < in.colFirst; ++q) {
    std::copy(firstColumn, firstColumn + height, localMean.data() + q * height);
  }
  for (std::ptrdiff_t q = in.colEnd; q < mapWidth; ++q) {
    std::copy(lastColumn, lastColumn + height, localMean.data() + q * height);
  }

  // Division: one divisor per position, shared by all maps.
  const double floorValue = static_cast<double>(maxMean) * floorRatio;
  std::vector<float>& divisor = work;
  for (std::ptrdiff_t i = 0; i < count; ++i) divisor[i] = divisorOf(localMean[i], floorValue);
  for (std::int32_t k = 0; k < numMaps; ++k) {
    float* __restrict m = maps[static_cast<std::size_t>(k)].data();
    const float* __restrict d = divisor.data();
    for (std::ptrdiff_t i = 0; i < count; ++i) m[i] = m[i] / d[i];
  }
}

void divideByLocalMeanReference(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                                std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                                std::int32_t halfCols, double floorRatio) {
  FloatBuffer sum(mapHeight, mapWidth);
  FloatBuffer integral(mapHeight, mapWidth);
  FloatBuffer localMean(mapHeight, mapWidth);
  const auto map = [&](std::int32_t k) {
    const FloatMap& m = maps[static_cast<std::size_t>(k)];
    return FloatMap(m.data(), mapHeight, mapWidth);
  };

  for (std::int32_t r = 0; r < mapHeight; ++r) {
    for (std::int32_t q = 0; q < mapWidth; ++q) {
      float s = 0.0f;
      for (std::int32_t k = 0; k < numMaps; ++k) s = s + map(k)(r, q);
      sum(r, q) = s;
    }
  }
  for (std::int32_t r = 0; r < mapHeight; ++r) {
    for (std::int32_t q = 0; q < mapWidth; ++q) {
      if (r == 0 && q == 0) {
        integral(r, q) = sum(r, q);
      } else if (q == 0) {
        integral(r, q) = sum(r, q) + integral(r - 1, q);
      } else if (r == 0) {
        integral(r, q) = sum(r, q) + integral(r, q - 1);
      } else {
        integral(r, q) = integralUpdate(integral(r - 1, q), integral(r, q - 1), integral(r - 1, q - 1),
                                        sum(r, q));
      }
    }
  }
  const auto at = [&](std::int32_t r, std::int32_t q) {
    return r < 0 || q < 0 ? 0.0f : integral(r, q);
  };

  const Interior in = interiorOf(mapHeight, mapWidth, margin, halfRows, halfCols);
  if (in.empty) return;
  const std::int32_t h = halfRows;
  const std::int32_t w = halfCols;
  float maxMean = kLowestMean;
  for (std::int32_t r = in.rowFirst; r < in.rowEnd; ++r) {
    for (std::int32_t q = in.colFirst; q < in.colEnd; ++q) {
      const Intermediate s = windowSum(at(r + h, q + w), at(r - h - 1, q + w), at(r + h, q - w - 1),
                                       at(r - h - 1, q - w - 1));
      localMean(r, q) = meanOf(s, halfRows, halfCols, numMaps);
      if (localMean(r, q) > maxMean) maxMean = localMean(r, q);
    }
  }
  for (std::int32_t r = 0; r < mapHeight; ++r) {
    for (std::int32_t q = 0; q < mapWidth; ++q) {
      const std::int32_t rc = std::clamp(r, in.rowFirst, in.rowEnd - 1);
      const std::int32_t qc = std::clamp(q, in.colFirst, in.colEnd - 1);
      localMean(r, q) = localMean(rc, qc);
    }
  }
  for (std::int32_t r = 0; r < mapHeight; ++r) {
    for (std::int32_t q = 0; q < mapWidth; ++q) {
      const double floorValue = static_cast<double>(maxMean) * floorRatio;
      const float divisor = divisorOf(localMean(r, q), floorValue);
      for (std::int32_t k = 0; k < numMaps; ++k) map(k)(r, q) = map(k)(r, q) / divisor;
    }
  }
}

}  // namespace vx::balance
