#include "vx_EnergyMaps/kernel.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"
#include "vx_EnergyMaps/energy_loops.hpp"

namespace vx::energy {
namespace {

std::int32_t clamped(std::int64_t v, std::int32_t size) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(v, 0), size - 1));
}

// Work a thread should get at the least, about a tenth of a millisecond:
// multiply-adds of the filtering, values of the extended copy. Starting a
// thread costs more than a small level's whole filtering.
constexpr double kLeastWorkPerThread = 1 << 21;
constexpr double kLeastCopiesPerThread = 1 << 19;

}  // namespace

double workingBytes(std::int32_t height, std::int32_t width, std::int32_t side) {
  return (static_cast<double>(height) + side - 1 + kRowBlock) * width * sizeof(double);
}

void energyMaps(const double* image, std::int32_t height, std::int32_t width,
                const std::vector<FilterPair>& filters, std::int32_t side, const MapSet& maps,
                const RunSettings& run) {
  const std::int32_t half = (side - 1) / 2;
  // Each image column with its rows extended by repeating the edge ones, and
  // kRowBlock - 1 more (copies of the last) that the loops may read.
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(height) + side - 1 + kRowBlock;
  std::vector<double, UnsetAllocator<double>> extended(static_cast<std::size_t>(stride) * width);
  const int copiers = threadsFor(run, static_cast<double>(stride) * width, kLeastCopiesPerThread);
  parallelFor(width, 64, copiers, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t c = begin; c < end; ++c) {
      const double* from = image + c * height;
      double* to = extended.data() + c * stride;
      for (std::ptrdiff_t r = 0; r < stride; ++r) to[r] = from[clamped(r - half, height)];
    }
  });
  const auto loop = run.avx512() ? &avx512::energyColumn
                    : run.avx2() ? &avx2::energyColumn
                                 : &baseline::energyColumn;
  const std::ptrdiff_t numFilters = static_cast<std::ptrdiff_t>(filters.size());
  const std::ptrdiff_t items = numFilters * width;
  const double perColumn = 2.0 * side * side * static_cast<double>(height);
  const int threads = threadsFor(run, perColumn * static_cast<double>(items), kLeastWorkPerThread);
  // Chunks of one orientation's columns, taken in turn from every
  // orientation: threads at work at the same time write different maps.
  // A map's pages are first touched by these writes, and threads touching
  // the same ones waited on each other's page faults.
  const std::ptrdiff_t perChunk =
      std::max<std::ptrdiff_t>(1, items / (8 * std::ptrdiff_t{threads}));
  const std::ptrdiff_t chunksPerMap = (width + perChunk - 1) / perChunk;
  const std::ptrdiff_t chunkWidth = (width + chunksPerMap - 1) / chunksPerMap;
  parallelFor(chunksPerMap * numFilters, 1, threads, [&](std::ptrdiff_t chunk, std::ptrdiff_t) {
    std::vector<const double*> columns(static_cast<std::size_t>(side));
    const std::ptrdiff_t o = chunk % numFilters;
    const std::ptrdiff_t first = (chunk / numFilters) * chunkWidth;
    for (std::ptrdiff_t cc = first; cc < std::min<std::ptrdiff_t>(first + chunkWidth, width);
         ++cc) {
      const std::int32_t c = static_cast<std::int32_t>(cc);
      // Filter column j meets extended column c + side - 1 - j, image column
      // c + half - j once the edges are repeated.
      for (std::int32_t j = 0; j < side; ++j) {
        columns[j] = extended.data() + clamped(std::int64_t{c} + half - j, width) * stride;
      }
      const FilterPair& f = filters[static_cast<std::size_t>(o)];
      loop(columns.data(), side, f.even, f.odd, height,
           maps[static_cast<std::size_t>(o)].data() + static_cast<std::ptrdiff_t>(c) * height);
    }
  });
}

void energyMapsReference(const double* image, std::int32_t height, std::int32_t width,
                         const std::vector<FilterPair>& filters, std::int32_t side,
                         const MapSet& maps) {
  const std::int32_t half = (side - 1) / 2;
  const auto pixel = [&](std::int64_t r, std::int64_t c) {  // extended coordinates
    return image[clamped(r - half, height) +
                 static_cast<std::ptrdiff_t>(clamped(c - half, width)) * height];
  };
  for (std::size_t o = 0; o < filters.size(); ++o) {
    for (std::int32_t c = 0; c < width; ++c) {
      for (std::int32_t r = 0; r < height; ++r) {
        double even = 0.0, odd = 0.0;
        for (std::int32_t j = 0; j < side; ++j) {
          for (std::int32_t i = 0; i < side; ++i) {
            const double v = pixel(std::int64_t{r} + side - 1 - i, std::int64_t{c} + side - 1 - j);
            even += filters[o].even[i + static_cast<std::ptrdiff_t>(j) * side] * v;
            odd += filters[o].odd[i + static_cast<std::ptrdiff_t>(j) * side] * v;
          }
        }
        maps[o].data()[r + static_cast<std::ptrdiff_t>(c) * height] =
            static_cast<float>(even * even + odd * odd);
      }
    }
  }
}

}  // namespace vx::energy
