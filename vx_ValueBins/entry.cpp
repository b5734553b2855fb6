// vx_ValueBins: saturates maps in place and adds their interiors to a histogram.
//
//   vx_ValueBins(cellRows, cellCols, maps, border, mapHeight, mapWidth, ...
//                binWidth, numBins, histogram, saturation)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// No result. Every element of the named maps is replaced by its saturated
// value, then the saturated interiors are counted into the first numBins
// elements of `histogram` (added to what they hold) and all numBins bins
// are divided by (values counted) * binWidth. Values at or above the last
// bin, and NaN, go to the last bin; negative values go to bin 0. Both are
// changed where they lie, so every variable sharing their data sees it; a
// cell that repeats another cell's data is saturated and counted once more.
// A histogram sharing its data with one of the maps is refused.
// Later cells are neither read nor changed. Every check is made before any
// array is changed.
#include <cstdint>
#include <limits>
#include <string>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_ValueBins/arguments.hpp"
#include "vx_ValueBins/kernel.hpp"

namespace {

using namespace vx_ValueBins;

constexpr const char* kModule = "vx_ValueBins";

void valueBins(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const std::int32_t cellRows = read.number<kCellRows>();
  const std::int32_t cellCols = read.number<kCellCols>();
  const vx::TakenCells taken = read.cells(kMaps);
  const std::int32_t border = read.number<kBorder>();
  const std::int32_t mapHeight = read.number<kMapHeight>();
  const std::int32_t mapWidth = read.number<kMapWidth>();
  const float binWidth = read.number<kBinWidth>();
  const std::int32_t numBins = read.number<kNumBins>();
  const mxArray* histogram = read.array(kHistogram);
  const float saturation = read.number<kSaturation>();
  read.finish();
  const vx::CellArgument& cells = taken.cells;

  // What saturation and counting need to stay inside the caller's arrays.
  entry.requireAtLeast(kCellRows, cellRows, 0);
  entry.requireAtLeast(kCellCols, cellCols, 0);
  entry.requireAtLeast(kBorder, border, 0);
  entry.requireAtLeast(kMapHeight, mapHeight, 0);
  entry.requireAtLeast(kMapWidth, mapWidth, 0);
  entry.requireAtLeast(kNumBins, numBins, 1);
  const std::int64_t numMaps = std::int64_t{cellRows} * cellCols;
  if (numMaps > std::numeric_limits<std::int32_t>::max()) {
    entry.fail(kMaps, vx::ErrorKind::kSize, "at most 2147483647 cells (cellRows x cellCols)",
               std::to_string(numMaps) + " cells asked for");
  }
  const vx::MapSet maps =
      entry.mapsOfSize(cells, static_cast<std::int32_t>(numMaps), mapHeight, mapWidth);
  entry.requireClass(kHistogram, histogram, mxSINGLE_CLASS);
  entry.requireElements(kHistogram, histogram, numBins, " (numBins)");
  // Counting reads the maps while it writes the histogram: they must not share memory.
  vx::WrittenMemory histogramMemory;
  histogramMemory.add(histogram);
  for (std::int32_t m = 0; m < numMaps; ++m) {
    if (histogramMemory.overlaps(entry.cellAt(cells, m))) {
      entry.fail(kHistogram, vx::ErrorKind::kArgument, "an array whose data no map shares",
                 "the data of maps cell " + std::to_string(m));
    }
  }

  float* bins = entry.dataOf<float>(histogram);
  const vx::RunSettings run = vx::runSettings();
  vx::bins::saturateMaps(maps, mapHeight, mapWidth, saturation, run);
  vx::bins::accumulateHistogram(maps, mapHeight, mapWidth, border, binWidth, numBins, bins, run);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { valueBins(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
