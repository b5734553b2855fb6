// vx_PatchCut: the patches of one detected instance.
//
//   patches = vx_PatchCut(maps, rowCentre, colCentre, oriShift, scaleShift, mirror, ...
//                         rowTable, colTable, numOrient, numScale, patchRows, patchCols)
//
//   maps        cell array of single maps, all of one size (the last cell's),
//               at least numOrient*numScale cells; the map of orientation o
//               and scale s in cell o + s*numOrient (0-based linear index)
//   rowCentre   added to every row offset (single)
//   colCentre   added to every column offset (single)
//   oriShift    added to the orientation index, wrapped (single, finite)
//   scaleShift  added to the scale index, not wrapped (single)
//   mirror      negative to reflect orientations (single)
//   rowTable    single array of at least patchRows*patchCols row offsets,
//               0-based, in patch pixel (column-major) order
//   colTable    the same for columns
//   numOrient   number of orientations (truncated), at least 0
//   numScale    number of scales (single, then truncated), at least 0
//   patchRows   patch size (truncated), at least 0
//   patchCols   patch size (truncated), at least 0
//
// Result: a new numOrient x numScale cell array; cell o + s*numOrient holds
// the single patchRows x patchCols patch of orientation o and scale s, with
// 0 wherever the source lies outside its map. No argument is changed.
#include <cmath>
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_PatchCut/kernel.hpp"

namespace {

enum Argument {
  kMaps = 1,
  kRowCentre,
  kColCentre,
  kOriShift,
  kScaleShift,
  kMirror,
  kRowTable,
  kColTable,
  kNumOrient,
  kNumScale,
  kPatchRows,
  kPatchCols
};
constexpr const char* kModule = "vx_PatchCut";

void patchCut(const vx::Entry& entry) {
  // Every cell in linear order, class-tested as it is taken; the last one's
  // size is the size of every map.
  vx::ArgumentReader read(entry);
  vx::TakenCells taken = read.cells(kMaps, "maps");
  read.take(taken, taken.cells.count, mxSINGLE_CLASS, vx::ClassMessage::kSingleSrc);
  vx::patch::CutParameters p;
  p.rowCentre = read.single(kRowCentre, "rowCentre");
  p.colCentre = read.single(kColCentre, "colCentre");
  p.oriShift = read.single(kOriShift, "oriShift");
  p.scaleShift = read.single(kScaleShift, "scaleShift");
  p.mirror = read.single(kMirror, "mirror");
  const mxArray* rowTable = read.array(kRowTable, "rowTable");
  const mxArray* colTable = read.array(kColTable, "colTable");
  p.numOrient = read.truncated(kNumOrient, "numOrient");
  p.numScale = read.singleTruncated(kNumScale, "numScale");
  p.patchRows = read.truncated(kPatchRows, "patchRows");
  p.patchCols = read.truncated(kPatchCols, "patchCols");
  read.finish();
  const vx::CellArgument& cells = taken.cells;
  const std::vector<const mxArray*>& arrays = taken.arrays;

  // What the cut needs to stay inside the maps and the tables.
  for (std::int32_t m = 0; m < cells.count; ++m) {
    entry.requirePresent(cells, m, vx::at(arrays, m));
  }
  entry.requireAtLeast(kNumOrient, "numOrient", p.numOrient, 0);
  entry.requireAtLeast(kNumScale, "numScale", p.numScale, 0);
  entry.requireAtLeast(kPatchRows, "patchRows", p.patchRows, 0);
  entry.requireAtLeast(kPatchCols, "patchCols", p.patchCols, 0);
  const std::int64_t numPatches = std::int64_t{p.numOrient} * p.numScale;
  if (numPatches > cells.count) {
    entry.fail(vx::ErrorKind::kSize, kMaps, "maps",
               "at least " + std::to_string(numPatches) + " maps (numOrient " +
                   std::to_string(p.numOrient) + " x numScale " + std::to_string(p.numScale) + ")",
               std::to_string(cells.count) + " cells");
  }
  const vx::Entry::SameSizeMaps maps =
      entry.sameSizeMaps(cells, arrays, static_cast<std::int32_t>(numPatches));
  const std::int64_t pixels = std::int64_t{p.patchRows} * p.patchCols;
  if (numPatches > 0 && pixels > 0) {
    const std::string forPatch = " (patchRows x patchCols)";
    entry.requireClass(kRowTable, "rowTable", rowTable, mxSINGLE_CLASS);
    entry.requireElements(kRowTable, "rowTable", rowTable, pixels, forPatch);
    entry.requireClass(kColTable, "colTable", colTable, mxSINGLE_CLASS);
    entry.requireElements(kColTable, "colTable", colTable, pixels, forPatch);
  }
  if (numPatches > 0 && !std::isfinite(p.oriShift)) {
    entry.fail(vx::ErrorKind::kRange, kOriShift, "oriShift",
               "a number that is finite in single precision",
               std::isnan(p.oriShift)
                   ? std::string("NaN")
                   : vx::numberText(entry.real(kOriShift, "oriShift")) + ", infinite in single");
  }

  // Held at once: the patches, their results and the table of source places.
  vx::MemoryNeed need;
  need.add(2.0 * static_cast<double>(numPatches), static_cast<double>(pixels), sizeof(float))
      .add(numPatches > 0 ? 1 : 0, static_cast<double>(pixels), sizeof(std::ptrdiff_t));
  entry.requireMemory(need);

  const std::vector<vx::FloatBuffer> patches = vx::patch::cutPatches(
      maps.maps, maps.height, maps.width, entry.dataOf<const float>(rowTable),
      entry.dataOf<const float>(colTable), p);
  entry.setResult(0, vx::makeMapCells(p.numOrient, p.numScale, patches));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { patchCut(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
