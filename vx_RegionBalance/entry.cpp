// vx_RegionBalance: divides a set of maps by their local mean, in place.
//
//   vx_RegionBalance(mapHeight, mapWidth, numMaps, margin, halfRows, halfCols, maps, floorRatio)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//   With margin 0, the window sums along the first interior row and column
//   take the integral values at row or column -1 as 0.
//
// No result. The first mapHeight*mapWidth elements of the arrays in cells 0
// to numMaps-1 are divided where they lie, so every variable sharing their
// data sees the change; a cell that repeats another cell's data divides it
// once more. Later cells are neither read nor changed. Every check is made
// before any array is changed.
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_RegionBalance/arguments.hpp"
#include "vx_RegionBalance/kernel.hpp"

namespace {

using namespace vx_RegionBalance;

constexpr const char* kModule = "vx_RegionBalance";

void regionBalance(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const std::int32_t mapHeight = read.number<kMapHeight>();
  const std::int32_t mapWidth = read.number<kMapWidth>();
  const std::int32_t numMaps = read.number<kNumMaps>();
  const std::int32_t margin = read.number<kMargin>();
  const std::int32_t halfRows = read.number<kHalfRows>();
  const std::int32_t halfCols = read.number<kHalfCols>();
  const vx::TakenCells taken = read.cells(kMaps);
  const double floorRatio = read.number<kFloorRatio>();
  read.finish();
  const vx::CellArgument& cells = taken.cells;

  // What the normalisation needs to stay inside the caller's arrays.
  entry.requireAtLeast(kMapHeight, mapHeight, 0);
  entry.requireAtLeast(kMapWidth, mapWidth, 0);
  entry.requireAtLeast(kNumMaps, numMaps, 1);
  entry.requireAtLeast(kMargin, margin, 0);
  entry.requireAtLeast(kHalfRows, halfRows, 0);
  entry.requireAtLeast(kHalfCols, halfCols, 0);
  const vx::MapSet maps = entry.mapsOfSize(cells, numMaps, mapHeight, mapWidth);

  // Working memory: the sum and integral maps, none when the interior is empty.
  entry.requireMemory(vx::MemoryNeed().add(
      1, vx::balance::workingBytes(mapHeight, mapWidth, margin, halfRows, halfCols), 1));

  vx::balance::divideByLocalMean(maps, numMaps, mapHeight, mapWidth, margin, halfRows, halfCols,
                                 floorRatio, vx::runSettings());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { regionBalance(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
