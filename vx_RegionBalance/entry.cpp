// vx_RegionBalance: divides a set of maps by their local mean, in place.
//
//   vx_RegionBalance(mapHeight, mapWidth, numMaps, margin, halfRows, halfCols, maps, floorRatio)
//
//   mapHeight, mapWidth  size of every map (rounded)
//   numMaps              number of maps (rounded), at least 1
//   margin               band along every edge that no window covers (rounded),
//                        at least 0; with 0, the window sums along the first
//                        interior row and column take the integral values
//                        at row or column -1 as 0
//   halfRows, halfCols   half-sizes of the averaging window (rounded), at least 0
//   maps                 cell array; cells 0 to numMaps-1 (linear order) each a
//                        single array of at least mapHeight*mapWidth elements,
//                        read as mapHeight x mapWidth in column order
//   floorRatio           the divisor never falls below floorRatio times the
//                        largest local mean (double, not rounded)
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
#include "vx_RegionBalance/kernel.hpp"

namespace {

enum Argument {
  kMapHeight = 1,
  kMapWidth,
  kNumMaps,
  kMargin,
  kHalfRows,
  kHalfCols,
  kMaps,
  kFloorRatio
};
constexpr const char* kModule = "vx_RegionBalance";

void regionBalance(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const std::int32_t mapHeight = read.rounded(kMapHeight, "mapHeight");
  const std::int32_t mapWidth = read.rounded(kMapWidth, "mapWidth");
  const std::int32_t numMaps = read.rounded(kNumMaps, "numMaps");
  const std::int32_t margin = read.rounded(kMargin, "margin");
  const std::int32_t halfRows = read.rounded(kHalfRows, "halfRows");
  const std::int32_t halfCols = read.rounded(kHalfCols, "halfCols");
  const vx::TakenCells taken = read.cells(kMaps, "maps");
  const double floorRatio = read.real(kFloorRatio, "floorRatio");
  read.finish();
  const vx::CellArgument& cells = taken.cells;

  // What the normalisation needs to stay inside the caller's arrays.
  entry.requireAtLeast(kMapHeight, "mapHeight", mapHeight, 0);
  entry.requireAtLeast(kMapWidth, "mapWidth", mapWidth, 0);
  entry.requireAtLeast(kNumMaps, "numMaps", numMaps, 1);
  entry.requireAtLeast(kMargin, "margin", margin, 0);
  entry.requireAtLeast(kHalfRows, "halfRows", halfRows, 0);
  entry.requireAtLeast(kHalfCols, "halfCols", halfCols, 0);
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
