#include "vx_RegionBalance/kernel.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "vx/edition.hpp"
#include "vx/parallel.hpp"
#include "vx_RegionBalance/balance_loops.hpp"
#include "vx_RegionBalance/balance_steps.hpp"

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

}  // namespace

namespace {

// Below this many element operations per thread a pass stays on fewer
// threads: starting one costs more than that much work.
constexpr double kLeastWorkPerThread = 1 << 15;
// Elements per chunk of the element-wise passes.
constexpr std::ptrdiff_t kElementsPerChunk = 1 << 14;

// Whether the first `count` elements of two of the first numMaps maps
// overlap without starting at the same element. Maps that repeat one data
// exactly still see every element's operations in map order when elements
// are split among workers; any other overlap stays on the calling thread.
bool mapsOverlapUnevenly(const MapSet& maps, std::int32_t numMaps, std::ptrdiff_t count) {
  std::vector<const float*> starts;
  for (std::int32_t k = 0; k < numMaps; ++k) starts.push_back(vx::at(maps, k).data());
  std::sort(starts.begin(), starts.end(), std::less<const float*>());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (std::size_t m = 1; m < starts.size(); ++m) {
    if (std::less<const float*>()(starts[m], starts[m - 1] + count)) return true;
  }
  return false;
}

}  // namespace

double workingBytes(std::int32_t mapHeight, std::int32_t mapWidth, std::int32_t margin,
                    std::int32_t halfRows, std::int32_t halfCols) {
  const Interior in = interiorOf(mapHeight, mapWidth, margin, halfRows, halfCols);
  if (in.empty) return 0.0;
  const double height = mapHeight;
  const double width = mapWidth;
  return (height * width + (height + 1.0) * (width + 1.0) + (in.colEnd - in.colFirst)) *
         sizeof(float);
}

void divideByLocalMean(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                       std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                       std::int32_t halfCols, double floorRatio, const RunSettings& run) {
  // The maps are left alone when the interior is empty, so nothing below is needed.
  const Interior in = interiorOf(mapHeight, mapWidth, margin, halfRows, halfCols);
  if (in.empty) return;

  const bool avx2 = run.avx2();
  const auto addMap = avx2 ? &avx2::addMap : &baseline::addMap;
  const auto meanColumn = avx2 ? &avx2::meanColumn : &baseline::meanColumn;
  const auto divisors = avx2 ? &avx2::divisors : &baseline::divisors;
  const auto divideMap = avx2 ? &avx2::divideMap : &baseline::divideMap;

  const std::ptrdiff_t height = mapHeight;
  const std::ptrdiff_t count = height * static_cast<std::ptrdiff_t>(mapWidth);
  // Element-wise passes go to workers in chunks of elements; each element
  // still sees the maps in map order.
  const std::ptrdiff_t chunks = (count + kElementsPerChunk - 1) / kElementsPerChunk;
  const int threads =
      mapsOverlapUnevenly(maps, numMaps, count)
          ? 1
          : threadsFor(run, static_cast<double>(count) * numMaps, kLeastWorkPerThread);
  const auto overChunks = [&](const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& pass) {
    parallelFor(chunks, 1, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      const std::ptrdiff_t first = begin * kElementsPerChunk;
      pass(first, std::min(count, end * kElementsPerChunk) - first);
    });
  };

  // Sum map: each position adds the maps in map order onto 0. The working
  // maps never share memory with the caller's maps.
  std::vector<float> work(static_cast<std::size_t>(count), 0.0f);
  overChunks([&](std::ptrdiff_t first, std::ptrdiff_t n) {
    for (std::int32_t k = 0; k < numMaps; ++k) {
      addMap(work.data() + first, vx::at(maps, k).data() + first, n);
    }
  });

  // Integral map with one leading row and column of zeros: entry
  // (r + 1) + (q + 1) * stride holds I(r, q), and I at row or column -1 is 0.
  // Each value needs the one above and the one to its left: one thread.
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

  // The sum map is spent; its storage now holds the local means, column by
  // column on workers. Each column's largest mean is the first strictly
  // greater one in row order, and the columns' are combined in column
  // order, which keeps the plain scan's first largest value (its sign
  // included, should it be zero).
  std::vector<float>& localMean = work;
  const std::ptrdiff_t h = halfRows;
  const std::ptrdiff_t w = halfCols;
  const std::ptrdiff_t interiorCols = in.colEnd - in.colFirst;
  std::vector<float> columnMax(static_cast<std::size_t>(interiorCols), kLowestMean);
  const std::ptrdiff_t colsPerChunk = std::max<std::ptrdiff_t>(1, kElementsPerChunk / height);
  parallelFor((interiorCols + colsPerChunk - 1) / colsPerChunk, 1, threads,
              [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                for (std::ptrdiff_t c = begin * colsPerChunk;
                     c < std::min(interiorCols, end * colsPerChunk); ++c) {
                  const std::ptrdiff_t q = in.colFirst + c;
                  MeanColumn column;
                  column.right = integral.data() + (q + w + 1) * stride;
                  column.leftOf = integral.data() + (q - w) * stride;
                  column.means = localMean.data() + q * height;
                  column.rowFirst = in.rowFirst;
                  column.rowEnd = in.rowEnd;
                  column.halfRows = h;
                  column.halfCols = halfCols;
                  column.numMaps = numMaps;
                  meanColumn(column);
                  float best = kLowestMean;
                  for (std::ptrdiff_t r = in.rowFirst; r < in.rowEnd; ++r) {
                    if (column.means[r] > best) best = column.means[r];
                  }
                  vx::at(columnMax, c) = best;
                }
              });
  float maxMean = kLowestMean;
  for (const float best : columnMax) {
    if (best > maxMean) maxMean = best;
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

  // Division: one divisor per position, shared by all maps, which are
  // divided in map order.
  const double floorValue = static_cast<double>(maxMean) * floorRatio;
  overChunks([&](std::ptrdiff_t first, std::ptrdiff_t n) {
    float* divisor = work.data() + first;
    divisors(divisor, n, floorValue);
    for (std::int32_t k = 0; k < numMaps; ++k)
      divideMap(vx::at(maps, k).data() + first, divisor, n);
  });
}

void divideByLocalMeanReference(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                                std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                                std::int32_t halfCols, double floorRatio) {
  FloatBuffer sum(mapHeight, mapWidth);
  FloatBuffer integral(mapHeight, mapWidth);
  FloatBuffer localMean(mapHeight, mapWidth);
  const auto map = [&](std::int32_t k) {
    const FloatMap& m = vx::at(maps, k);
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
        integral(r, q) = integralUpdate(integral(r - 1, q), integral(r, q - 1),
                                        integral(r - 1, q - 1), sum(r, q));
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
  // Column by column, in memory order: maxMean keeps the first of equal
  // largest means, which tells a largest mean of -0 from one of +0.
  for (std::int32_t q = in.colFirst; q < in.colEnd; ++q) {
    for (std::int32_t r = in.rowFirst; r < in.rowEnd; ++r) {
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
