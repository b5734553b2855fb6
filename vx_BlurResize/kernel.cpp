#include "vx_BlurResize/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"
#include "vx_BlurResize/blur_loops.hpp"

namespace vx::resize {
namespace {

std::int32_t clamped(std::int64_t v, std::int32_t size) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(v, 0), size - 1));
}

// Where the result's pixels fall along one side: for result pixel j the
// input cell's first pixel (0-based) and the offset within the cell.
struct Axis {
  std::vector<std::int32_t> first;
  std::vector<double> offset;
  std::vector<std::int32_t> needed;  // sorted, each once: the cells' pixels
  std::vector<std::int32_t> at;      // position of first[j] in needed
};

Axis axisOf(double factor, std::int32_t extent, std::int32_t newExtent) {
  Axis a;
  a.first.resize(static_cast<std::size_t>(newExtent));
  a.offset.resize(static_cast<std::size_t>(newExtent));
  for (std::int32_t j = 0; j < newExtent; ++j) {
    const double u = std::min(std::max((static_cast<double>(j + 1) - 0.5) / factor + 0.5, 1.0),
                              static_cast<double>(extent));
    const double cell = std::min(std::floor(u), static_cast<double>(extent - 1));
    a.first[j] = static_cast<std::int32_t>(cell) - 1;
    a.offset[j] = u - cell;
  }
  for (std::int32_t f : a.first) {
    a.needed.push_back(f);
    a.needed.push_back(f + 1);
  }
  std::sort(a.needed.begin(), a.needed.end());
  a.needed.erase(std::unique(a.needed.begin(), a.needed.end()), a.needed.end());
  a.at.resize(a.first.size());
  for (std::size_t j = 0; j < a.first.size(); ++j) {
    a.at[j] = static_cast<std::int32_t>(
        std::lower_bound(a.needed.begin(), a.needed.end(), a.first[j]) - a.needed.begin());
  }
  return a;
}

// The result from the pixels z (needed rows x needed columns, column order).
void interpolate(const Axis& rows, const Axis& cols, const double* z, std::int32_t newHeight,
                 std::int32_t newWidth, double* out, const RunSettings& run) {
  const std::ptrdiff_t zRows = static_cast<std::ptrdiff_t>(rows.needed.size());
  // About a tenth of a millisecond of interpolation per thread at the least.
  const int threads = threadsFor(run, static_cast<double>(newHeight) * newWidth, 1 << 15);
  parallelFor(newWidth, 16, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t j = begin; j < end; ++j) {
      const double* here = z + cols.at[j] * zRows;
      const double* right = here + zRows;
      const double x = cols.offset[j];
      double* to = out + j * newHeight;
      for (std::int32_t i = 0; i < newHeight; ++i) {
        const std::ptrdiff_t upper = rows.at[i];
        const double y = rows.offset[i];
        const double a = here[upper];
        const double b = right[upper] - a;
        const double c = here[upper + 1] - a;
        const double d = right[upper + 1] - a - b - c;
        to[i] = a + b * x + c * y + d * x * y;
      }
    }
  });
}

// Largest gathered block a thread holds, in doubles, unless one column's
// taps need more.
constexpr std::ptrdiff_t kGatheredDoubles = std::ptrdiff_t{1} << 18;

// The needed columns [first, last) of one chunk: as many as keep the
// input columns they read within the gathered block (at least one group).
std::ptrdiff_t chunkEnd(const std::vector<std::int32_t>& needed, std::ptrdiff_t first,
                        std::int32_t reach, std::int32_t n) {
  const std::ptrdiff_t span =
      std::max<std::ptrdiff_t>(kGatheredDoubles / (std::ptrdiff_t{n} * kLanes), 1);
  std::ptrdiff_t last = first + 1;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(needed.size());
  while (last < count && (last - first) % kColumnsAtOnce != 0) ++last;
  while (last + kColumnsAtOnce <= count &&
         std::ptrdiff_t{needed[last + kColumnsAtOnce - 1]} - needed[first] + 2 * reach + 1 <=
             span) {
    last += kColumnsAtOnce;
  }
  return last;
}

// Input columns a band of blocks read where they lie spans at the most,
// unless one group's taps need more.
constexpr std::ptrdiff_t kBandColumns = 128;

// The needed columns [first, last) of one band: whole groups while the
// input columns they read stay within kBandColumns (at least one group).
std::ptrdiff_t bandEnd(const std::vector<std::int32_t>& needed, std::ptrdiff_t first,
                       std::int32_t reach) {
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(needed.size());
  std::ptrdiff_t last = std::min(first + kColumnsAtOnce, count);
  while (last + kColumnsAtOnce <= count &&
         std::ptrdiff_t{needed[last + kColumnsAtOnce - 1]} - needed[first] + 2 * reach + 1 <=
             kBandColumns) {
    last += kColumnsAtOnce;
  }
  return last;
}

}  // namespace

double resizedExtent(double factor, std::int32_t extent) {
  return std::round(factor * static_cast<double>(extent));
}

double blurReach(double factor) {
  if (!(factor < 1.0)) return 0.0;
  return std::ceil(3.0 * ((1.0 / factor - 1.0) / 2.0));
}

std::vector<double> blurWeights(double factor) {
  const double sigma = (1.0 / factor - 1.0) / 2.0;
  const std::int32_t reach = static_cast<std::int32_t>(blurReach(factor));
  const double spread = 2.0 * std::pow(sigma, 2.0);
  std::vector<double> g;
  for (std::int32_t k = -reach; k <= reach; ++k) {
    const double t = static_cast<double>(k);
    g.push_back(std::exp(-(t * t) / spread));
  }
  double sum = 0.0;
  for (double v : g) sum += v;
  for (double& v : g) v = v / sum;
  return g;
}

double workingBytes(std::int32_t height, std::int32_t width, double factor, std::int32_t newHeight,
                    std::int32_t newWidth, int threads) {
  if (newHeight == 0 || newWidth == 0) return 0.0;
  const double zRows = std::min(2.0 * newHeight, static_cast<double>(height));
  const double zCols = std::min(2.0 * newWidth, static_cast<double>(width));
  const double n = 2.0 * blurReach(factor) + 1.0;
  // One group of columns spans at most 2/factor + 2 input columns besides
  // the taps.
  const double span = factor < 1.0 ? 2.0 / factor + 2.0 + n : 0.0;
  const double gathered = std::max(static_cast<double>(kGatheredDoubles), span * n * kLanes);
  const double perThread = factor < 1.0 ? gathered * sizeof(double) : 0.0;
  return zRows * zCols * sizeof(double) + (zRows + zCols) * 24.0 + n * sizeof(double) +
         perThread * threads;
}

void blurResize(const double* image, std::int32_t height, std::int32_t width, double factor,
                std::int32_t newHeight, std::int32_t newWidth, double* out,
                const RunSettings& run) {
  if (newHeight == 0 || newWidth == 0) return;
  const Axis rows = axisOf(factor, height, newHeight);
  const Axis cols = axisOf(factor, width, newWidth);
  const std::ptrdiff_t zRows = static_cast<std::ptrdiff_t>(rows.needed.size());
  const std::ptrdiff_t zCols = static_cast<std::ptrdiff_t>(cols.needed.size());
  // Every value is written before it is read: left unset, its pages are
  // first touched by the threads that write them.
  std::vector<double, UnsetAllocator<double>> z(static_cast<std::size_t>(zRows * zCols));
  const auto pixel = [&](std::int64_t r, std::int64_t c) {
    return image[clamped(r, height) + static_cast<std::ptrdiff_t>(clamped(c, width)) * height];
  };
  if (!(factor < 1.0)) {
    for (std::ptrdiff_t q = 0; q < zCols; ++q) {
      for (std::ptrdiff_t p = 0; p < zRows; ++p)
        z[p + q * zRows] = pixel(rows.needed[p], cols.needed[q]);
    }
    interpolate(rows, cols, z.data(), newHeight, newWidth, out, run);
    return;
  }

  const std::vector<double> g = blurWeights(factor);
  const std::int32_t n = static_cast<std::int32_t>(g.size());
  const std::int32_t reach = (n - 1) / 2;
  const auto loop = run.avx2() ? &avx2::blurLanes : &baseline::blurLanes;
  const auto pairLoop = run.avx2() ? &avx2::blurPairs : &baseline::blurPairs;
  const std::ptrdiff_t blocks = (zRows + kLanes - 1) / kLanes;
  const double work = static_cast<double>(zRows) * zCols * n * n;
  // A twentieth to a tenth of a millisecond of blurring per thread at the
  // least (few taps cost more per multiply-add than many).
  const int threads = threadsFor(run, work, 1 << 19);
  // How each block of kLanes needed rows reads its taps. Eight consecutive
  // rows whose taps all lie inside the image are read where they lie: for
  // k1 the lanes' pixels are eight neighbours, one row further up per k1.
  // Shrunk by less than a half, the needed rows come in pairs of neighbours
  // far apart: four such pairs are read where they lie too. Other blocks
  // gather their taps first.
  enum class Reading { kInPlace, kPairs, kGathered };
  struct Block {
    Reading reading = Reading::kGathered;
    std::ptrdiff_t pairAt[kLanes / 2] = {};
  };
  std::vector<Block> plan(static_cast<std::size_t>(blocks));
  for (std::ptrdiff_t block = 0; block < blocks; ++block) {
    const std::ptrdiff_t firstRow = block * kLanes;
    if (firstRow + kLanes > zRows) continue;
    const auto neededRow = [&](std::ptrdiff_t l) {
      return rows.needed[static_cast<std::size_t>(firstRow + l)];
    };
    const std::int32_t top = neededRow(0);
    if (top - reach < 0 || std::int64_t{neededRow(kLanes - 1)} + reach >= height) continue;
    Block& b = plan[static_cast<std::size_t>(block)];
    bool pairs = true;
    for (std::int32_t q = 0; q < kLanes / 2; ++q) {
      pairs = pairs && neededRow(2 * q + 1) == neededRow(2 * q) + 1;
      b.pairAt[q] = std::ptrdiff_t{neededRow(2 * q)} + reach;
    }
    if (neededRow(kLanes - 1) == top + kLanes - 1) {
      b.reading = Reading::kInPlace;
    } else if (pairs) {
      b.reading = Reading::kPairs;
    }
  }
  // Blocks read where they lie go a few at a time over a band of columns,
  // then the next band: one block across every column touched a page of
  // the image per column, far more pages than the address cache holds.
  const std::ptrdiff_t blocksAtOnce = std::max<std::ptrdiff_t>(
      1, std::min<std::ptrdiff_t>(8, blocks / (4 * std::ptrdiff_t{threads})));
  const std::ptrdiff_t bunches = (blocks + blocksAtOnce - 1) / blocksAtOnce;
  parallelFor(bunches, 1, threads, [&](std::ptrdiff_t bunchBegin, std::ptrdiff_t bunchEnd) {
    std::vector<double> gathered;
    std::vector<std::int32_t> tapRows(static_cast<std::size_t>(n) * kLanes);
    std::vector<const double*> taps(static_cast<std::size_t>(kColumnsAtOnce) * n);
    double sums[kLanes * kColumnsAtOnce];
    // The needed columns [first, last) of one block, in groups; columnStart(c)
    // is where column c's values for k1 = 0 start, k1Step the step to the
    // next k1 (for pairs, where the column starts: the pairs add their rows).
    const auto blurGroups = [&](std::ptrdiff_t block, std::ptrdiff_t first, std::ptrdiff_t last,
                                const auto& columnStart, std::ptrdiff_t k1Step) {
      const Block& b = plan[static_cast<std::size_t>(block)];
      const std::ptrdiff_t firstRow = block * kLanes;
      for (std::ptrdiff_t group = first; group < last; group += kColumnsAtOnce) {
        const double* const* columns[kColumnsAtOnce];
        for (std::int32_t m = 0; m < kColumnsAtOnce; ++m) {
          const std::int32_t q =
              cols.needed[static_cast<std::size_t>(std::min(group + m, last - 1))];
          const double** t = taps.data() + std::ptrdiff_t{m} * n;
          for (std::int32_t k2 = 0; k2 < n; ++k2)
            t[k2] = columnStart(clamped(std::int64_t{q} + reach - k2, width));
          columns[m] = t;
        }
        if (b.reading == Reading::kPairs) {
          pairLoop(columns, b.pairAt, g.data(), n, sums);
        } else {
          loop(columns, g.data(), n, k1Step, sums);
        }
        for (std::int32_t m = 0; m < kColumnsAtOnce && group + m < last; ++m) {
          for (std::int32_t l = 0; l < kLanes && firstRow + l < zRows; ++l) {
            z[(firstRow + l) + (group + m) * zRows] = sums[m * kLanes + l];
          }
        }
      }
    };
    for (std::ptrdiff_t bunch = bunchBegin; bunch < bunchEnd; ++bunch) {
      const std::ptrdiff_t blockBegin = bunch * blocksAtOnce;
      const std::ptrdiff_t blockEnd = std::min(blocks, blockBegin + blocksAtOnce);
      for (std::ptrdiff_t block = blockBegin; block < blockEnd; ++block) {
        if (plan[static_cast<std::size_t>(block)].reading != Reading::kGathered) continue;
        // The block's rows; lanes past the last needed row repeat it.
        // For k1 and lane l, the input row that weight g(k1) meets.
        for (std::int32_t l = 0; l < kLanes; ++l) {
          const std::int32_t row = rows.needed[static_cast<std::size_t>(
              std::min<std::ptrdiff_t>(block * kLanes + l, zRows - 1))];
          for (std::int32_t k1 = 0; k1 < n; ++k1) {
            tapRows[static_cast<std::size_t>(k1) * kLanes + l] =
                clamped(std::int64_t{row} + reach - k1, height);
          }
        }
        for (std::ptrdiff_t first = 0; first < zCols;) {
          const std::ptrdiff_t last = chunkEnd(cols.needed, first, reach, n);
          // Input columns [colLo, colHi] that the chunk reads, each as n x
          // kLanes values: for k1, the lanes' rows (row + reach - k1).
          const std::int32_t colLo = clamped(std::int64_t{cols.needed[first]} - reach, width);
          const std::int32_t colHi = clamped(std::int64_t{cols.needed[last - 1]} + reach, width);
          const std::ptrdiff_t perColumn = std::ptrdiff_t{n} * kLanes;
          gathered.resize(static_cast<std::size_t>((colHi - colLo + 1) * perColumn));
          for (std::int32_t c = colLo; c <= colHi; ++c) {
            const double* from = image + static_cast<std::ptrdiff_t>(c) * height;
            double* to = gathered.data() + (c - colLo) * perColumn;
            for (std::ptrdiff_t t = 0; t < perColumn; ++t)
              to[t] = from[tapRows[static_cast<std::size_t>(t)]];
          }
          blurGroups(
              block, first, last,
              [&](std::int32_t c) { return gathered.data() + (c - colLo) * perColumn; }, kLanes);
          first = last;
        }
      }
      for (std::ptrdiff_t first = 0; first < zCols;) {
        const std::ptrdiff_t last = bandEnd(cols.needed, first, reach);
        for (std::ptrdiff_t block = blockBegin; block < blockEnd; ++block) {
          const Reading reading = plan[static_cast<std::size_t>(block)].reading;
          if (reading == Reading::kGathered) continue;
          const std::int32_t top = rows.needed[static_cast<std::size_t>(block * kLanes)];
          const std::ptrdiff_t shift = reading == Reading::kInPlace ? top + reach : 0;
          blurGroups(
              block, first, last,
              [&](std::int32_t c) {
                return image + static_cast<std::ptrdiff_t>(c) * height + shift;
              },
              -1);
        }
        first = last;
      }
    }
  });
  interpolate(rows, cols, z.data(), newHeight, newWidth, out, run);
}

void blurResizeReference(const double* image, std::int32_t height, std::int32_t width,
                         double factor, std::int32_t newHeight, std::int32_t newWidth,
                         double* out) {
  const Axis rows = axisOf(factor, height, newHeight);
  const Axis cols = axisOf(factor, width, newWidth);
  const std::vector<double> g = factor < 1.0 ? blurWeights(factor) : std::vector<double>{1.0};
  const std::int32_t n = static_cast<std::int32_t>(g.size());
  const std::int32_t reach = (n - 1) / 2;
  // The pixel (r, c), 0-based, blurred when factor < 1.
  const auto blurred = [&](std::int32_t r, std::int32_t c) {
    const auto pixel = [&](std::int64_t rr, std::int64_t cc) {
      return image[clamped(rr, height) + static_cast<std::ptrdiff_t>(clamped(cc, width)) * height];
    };
    if (!(factor < 1.0)) return pixel(r, c);
    double sum = 0.0;
    for (std::int32_t k2 = 0; k2 < n; ++k2) {
      for (std::int32_t k1 = 0; k1 < n; ++k1) {
        sum += (g[k1] * g[k2]) * pixel(std::int64_t{r} + reach - k1, std::int64_t{c} + reach - k2);
      }
    }
    return sum;
  };
  for (std::int32_t j = 0; j < newWidth; ++j) {
    const std::int32_t left = cols.first[j];
    const double x = cols.offset[j];
    for (std::int32_t i = 0; i < newHeight; ++i) {
      const std::int32_t top = rows.first[i];
      const double y = rows.offset[i];
      const double a = blurred(top, left);
      const double b = blurred(top, left + 1) - a;
      const double c = blurred(top + 1, left) - a;
      const double d = blurred(top + 1, left + 1) - a - b - c;
      out[i + static_cast<std::ptrdiff_t>(j) * newHeight] = a + b * x + c * y + d * x * y;
    }
  }
}

}  // namespace vx::resize
