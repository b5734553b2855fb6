// vx_PatchCut: the patches of one detected instance.
//
//   patches = vx_PatchCut(maps, rowCentre, colCentre, oriShift, scaleShift, mirror, ...
//                         rowTable, colTable, numOrient, numScale, patchRows, patchCols)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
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
#include "vx_PatchCut/arguments.hpp"
#include "vx_PatchCut/kernel.hpp"

namespace {

using namespace vx_PatchCut;

constexpr const char* kModule = "vx_PatchCut";

void patchCut(const vx::Entry& entry) {
  // Every cell in linear order, class-tested as it is taken; the last one's
  // size is the size of every map.
  vx::ArgumentReader read(entry);
  vx::TakenCells taken = read.cells(kMaps);
  read.take(taken, taken.cells.count, mxSINGLE_CLASS, vx::ClassMessage::kSingleSrc);
  vx::patch::CutParameters p;
  p.rowCentre = read.number<kRowCentre>();
  p.colCentre = read.number<kColCentre>();
  p.oriShift = read.number<kOriShift>();
  p.scaleShift = read.number<kScaleShift>();
  p.mirror = read.number<kMirror>();
  const mxArray* rowTable = read.array(kRowTable);
  const mxArray* colTable = read.array(kColTable);
  p.numOrient = read.number<kNumOrient>();
  p.numScale = read.number<kNumScale>();
  p.patchRows = read.number<kPatchRows>();
  p.patchCols = read.number<kPatchCols>();
  read.finish();
  const vx::CellArgument& cells = taken.cells;
  const std::vector<const mxArray*>& arrays = taken.arrays;

  // What the cut needs to stay inside the maps and the tables.
  for (std::int32_t m = 0; m < cells.count; ++m) {
    entry.requirePresent(cells, m, vx::at(arrays, m));
  }
  entry.requireAtLeast(kNumOrient, p.numOrient, 0);
  entry.requireAtLeast(kNumScale, p.numScale, 0);
  entry.requireAtLeast(kPatchRows, p.patchRows, 0);
  entry.requireAtLeast(kPatchCols, p.patchCols, 0);
  const std::int64_t numPatches = std::int64_t{p.numOrient} * p.numScale;
  if (numPatches > cells.count) {
    entry.fail(kMaps, vx::ErrorKind::kSize,
               "at least " + std::to_string(numPatches) + " maps (numOrient " +
                   std::to_string(p.numOrient) + " x numScale " + std::to_string(p.numScale) + ")",
               std::to_string(cells.count) + " cells");
  }
  const vx::Entry::SameSizeMaps maps =
      entry.sameSizeMaps(cells, arrays, static_cast<std::int32_t>(numPatches));
  const std::int64_t pixels = std::int64_t{p.patchRows} * p.patchCols;
  if (numPatches > 0 && pixels > 0) {
    const std::string forPatch = " (patchRows x patchCols)";
    entry.requireClass(kRowTable, rowTable, mxSINGLE_CLASS);
    entry.requireElements(kRowTable, rowTable, pixels, forPatch);
    entry.requireClass(kColTable, colTable, mxSINGLE_CLASS);
    entry.requireElements(kColTable, colTable, pixels, forPatch);
  }
  if (numPatches > 0 && !std::isfinite(p.oriShift)) {
    entry.fail(kOriShift, vx::ErrorKind::kRange, "a number that is finite in single precision",
               std::isnan(p.oriShift)
                   ? std::string("NaN")
                   : vx::numberText(entry.real(kOriShift)) + ", infinite in single");
  }

  // Held at once: the patches, their results and the table of source places.
  vx::MemoryNeed need;
  need.add(2.0 * static_cast<double>(numPatches), static_cast<double>(pixels), sizeof(float))
      .add(numPatches > 0 ? 1 : 0, static_cast<double>(pixels), sizeof(std::ptrdiff_t));
  entry.requireMemory(need);

  const std::vector<vx::FloatBuffer> patches =
      vx::patch::cutPatches(maps.maps, maps.height, maps.width, entry.dataOf<const float>(rowTable),
                            entry.dataOf<const float>(colTable), p);
  entry.setResult(0, vx::makeMapCells(p.numOrient, p.numScale, patches));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { patchCut(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
