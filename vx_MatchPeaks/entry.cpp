// vx_MatchPeaks: detections over templates and resolutions, best first, with
// neighbour suppression.
//
//   detections = vx_MatchPeaks(sum2Maps, suppressRadius, scoreThreshold)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// Result: detections (single 5 x n: row, col, resolution, template, score;
// row and col 0-based cells of the detection's resolution, resolution and
// template 0-based), in order of decreasing score. A SUM2 value above 1000
// prints two lines on the console. No argument is changed.
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_MatchPeaks/arguments.hpp"
#include "vx_MatchPeaks/kernel.hpp"

namespace {

using namespace vx_MatchPeaks;

constexpr const char* kModule = "vx_MatchPeaks";

// The detection list: module-level storage reused from call to call; the
// kernel empties it before it searches.
std::vector<vx::peaks::PeakDetection> detectionList;

void printLine(const std::string& line) { mexPrintf("%s", line.c_str()); }

void matchPeaks(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  // Every cell in linear order (iT + nT * iR): an empty one ends the call
  // with its place, as a wrong class does with the class text.
  vx::TakenCells taken = read.cells(kSum2Maps);
  const vx::CellArgument& cells = taken.cells;
  const std::int32_t nT = cells.rows;
  const std::int32_t nR = cells.cols;
  read.take(taken, cells.count, mxSINGLE_CLASS, vx::ClassMessage::kSingle,
            [&](std::int64_t m, const mxArray* array) {
              if (array != nullptr) return;
              mexPrintf("iRes=%d, iTemplate=%d\n", static_cast<int>(m / nT),
                        static_cast<int>(m % nT));
              throw vx::EntryFailure(vx::ErrorKind::kEmpty, "error fetching SUM2 map\n");
            });
  const std::int32_t suppressRadius = read.number<kSuppressRadius>();
  const float scoreThreshold = read.number<kScoreThreshold>();
  read.finish();
  const std::vector<const mxArray*>& arrays = taken.arrays;

  // What the kernel needs to stay inside its maps and to end its search.
  if (nT < 1 || nR < 1) {
    entry.fail(kSum2Maps, vx::ErrorKind::kSize,
               "a cell array with at least one row (templates) and one column (resolutions)",
               vx::describe(cells.cells));
  }
  std::vector<std::int32_t> resHeight(static_cast<std::size_t>(nR));
  std::vector<std::int32_t> resWidth(static_cast<std::size_t>(nR));
  vx::ConstMapSet sum2Maps;
  sum2Maps.reserve(static_cast<std::size_t>(cells.count));
  for (std::int32_t iR = 0; iR < nR; ++iR) {
    const mxArray* last = vx::at(arrays, iR * nT + nT - 1);
    const std::int32_t h = entry.rowsOf(kSum2Maps, last);
    const std::int32_t w = entry.colsOf(kSum2Maps, last);
    if (h < 1 || w < 1) {
      entry.fail(kSum2Maps, vx::ErrorKind::kSize,
                 "maps with at least one row and one column in column " + std::to_string(iR) +
                     " (0-based)",
                 vx::describe(last));
    }
    vx::at(resHeight, iR) = h;
    vx::at(resWidth, iR) = w;
    for (std::int32_t iT = 0; iT < nT; ++iT) {
      const mxArray* array = vx::at(arrays, iR * nT + iT);
      entry.requireShape(kSum2Maps, array, h, w,
                         " in row " + std::to_string(iT) + ", column " + std::to_string(iR) +
                             " (0-based), the size of its column's last cell");
      sum2Maps.push_back(entry.mapOf<const float>(kSum2Maps, array));
    }
  }
  entry.requireAtLeast(kSuppressRadius, suppressRadius, 1);

  // Held at once: the reference grid (best score, template and resolution
  // per cell), every resolution's row and column tables, the search order
  // (twice while its sorted slices merge) and suppression marks, and at most
  // one detection per cell (list, packing and result).
  const double gridHeight = vx::at(resHeight, nR - 1);
  const double gridWidth = vx::at(resWidth, nR - 1);
  const double gridCells = gridHeight * gridWidth;
  vx::MemoryNeed need;
  need.add(1, gridCells, sizeof(float) + 2 * sizeof(std::int32_t) + 2 * sizeof(std::ptrdiff_t) + 1)
      .add(static_cast<double>(nR), gridHeight + gridWidth, sizeof(std::int32_t))
      .add(1, gridCells, sizeof(vx::peaks::PeakDetection) + 10 * sizeof(float));
  entry.requireMemory(need);

  vx::peaks::findDetections(sum2Maps, nT, nR, resHeight, resWidth, suppressRadius, scoreThreshold,
                            printLine, detectionList, vx::runSettings());

  const std::int32_t n = vx::checkedCount(detectionList.size(), kModule, "the detection count");
  std::vector<float> values;
  values.reserve(detectionList.size() * 5);
  for (const vx::peaks::PeakDetection& d : detectionList) {
    values.insert(values.end(), {d.row, d.col, d.resolution, d.templ, d.score});
  }
  entry.setResult(0, vx::makeSingleArray(5, n, values.data()));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { matchPeaks(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
