// vx_PeakPool: local maximum pooling of SUM1 maps.
//
//   [max1Maps, max1Trace, shiftRow, shiftCol, shiftOri] = ...
//       vx_PeakPool(numOrient, sum1Maps, alongSpan, oriSpan, subsample)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// Results: max1Maps (1 x n cell of single floor(mapHeight/subsample) x
// floor(mapWidth/subsample)), max1Trace (1 x n cell of int32, 0-based shift
// index), shiftRow, shiftCol, shiftOri (n x 1 cells of int32 numshift x 1),
// n = floor(cells / numOrient) * numOrient. MAX1 position (i, j), 0-based,
// stands for SUM1 pixel (i*subsample, j*subsample). No argument is changed.
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/parallel.hpp"
#include "vx/reader.hpp"
#include "vx_PeakPool/arguments.hpp"
#include "vx_PeakPool/kernel.hpp"

namespace {

using namespace vx_PeakPool;

constexpr const char* kModule = "vx_PeakPool";

void peakPool(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const std::int32_t numOrient = read.number<kNumOrient>();
  vx::TakenCells taken = read.cells(kSum1Maps);
  read.take(taken, taken.cells.count, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  const std::int32_t alongSpan = read.number<kAlongSpan>();
  const std::int32_t oriSpan = read.number<kOriSpan>();
  const std::int32_t subsample = read.number<kSubsample>();
  read.finish();
  const vx::CellArgument& cells = taken.cells;

  // What the pooling rule needs to stay inside its maps and tables.
  entry.requireAtLeast(kNumOrient, numOrient, 1);
  entry.requireAtLeast(kAlongSpan, alongSpan, 0);
  entry.requireAtLeast(kOriSpan, oriSpan, 0);
  entry.requireAtMost(kOriSpan, oriSpan, numOrient, " (numOrient)");
  entry.requireAtLeast(kSubsample, subsample, 1);
  const std::int64_t numshift = (2 * std::int64_t{oriSpan} + 1) * (2 * std::int64_t{alongSpan} + 1);
  if (numshift > 0x7fffffff) {
    entry.fail(kAlongSpan, vx::ErrorKind::kRange, "a shift table of at most 2147483647 entries",
               std::to_string(numshift) + " entries");
  }
  const std::int32_t numScale = cells.count / numOrient;
  const std::int32_t numMaps = numScale * numOrient;
  // The last cell decides the size, whether or not it is pooled.
  const vx::Entry::SameSizeMaps sum1 = entry.sameSizeMaps(cells, taken.arrays, numMaps);

  // Held at once: the pooling's tables and placed shifts, and the results
  // (the MAX1 and trace maps, pooled where they are returned, and a copy of
  // the tables per map).
  const std::int32_t max1Height = vx::subsampledExtent(sum1.height, subsample);
  const std::int32_t max1Width = vx::subsampledExtent(sum1.width, subsample);
  const double cellsPerMap = static_cast<double>(max1Height) * max1Width;
  vx::MemoryNeed need;
  need.add(1, numMaps > 0 ? vx::pool::poolingWorkingBytes(numOrient, numshift) : 0, 1)
      .add(numMaps, cellsPerMap, sizeof(float) + sizeof(std::int32_t))
      .add(numMaps, 3.0 * static_cast<double>(numshift), sizeof(std::int32_t));
  entry.requireMemory(need);

  std::vector<vx::pool::ShiftTable> tables;
  if (numMaps > 0) tables = vx::pool::orientationShiftTables(numOrient, alongSpan, oriSpan);
  // The pooling writes every value of every map, so the maps are made unset.
  // The trace maps are made and kept only when asked for (the memory need
  // above counts them either way).
  const vx::NewMapCells<float> max1 =
      vx::newUnsetSingleMapCells(1, numMaps, numMaps, max1Height, max1Width);
  vx::NewMapCells<std::int32_t> trace;
  if (entry.offersResult(1))
    trace = vx::newUnsetInt32MapCells(1, numMaps, numMaps, max1Height, max1Width);
  vx::pool::poolMax1MapsInto(sum1.maps, sum1.height, sum1.width, numOrient, numScale, tables,
                             subsample, max1.maps, trace.maps, vx::runSettings());

  entry.setResult(0, max1.cells);
  if (entry.offersResult(1)) entry.setResult(1, trace.cells);
  // Every scale's cells hold copies of the same per-orientation tables.
  const auto columns = [&](std::vector<std::int32_t> vx::pool::ShiftTable::*field) {
    std::vector<const std::vector<std::int32_t>*> out;
    out.reserve(static_cast<std::size_t>(numMaps));
    for (std::int32_t m = 0; m < numMaps; ++m) {
      out.push_back(&(vx::at(tables, m % numOrient).*field));
    }
    return vx::makeColumnCells(numMaps, 1, out);
  };
  if (entry.offersResult(2)) entry.setResult(2, columns(&vx::pool::ShiftTable::shiftRow));
  if (entry.offersResult(3)) entry.setResult(3, columns(&vx::pool::ShiftTable::shiftCol));
  if (entry.offersResult(4)) entry.setResult(4, columns(&vx::pool::ShiftTable::shiftOri));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { peakPool(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
