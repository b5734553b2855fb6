// vx_BestMatch: MAX2 maps of a template family and the anchors where a
// template wins with its own value.
//
//   [max2Maps, argShift, argTemplate, shiftTable, detections] = ...
//       vx_BestMatch(neighbourTemplates, sum2Maps, shiftRange, sizeTemplates, subsample)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// Results: max2Maps (1 x nT cell of single floor(sum2Height/subsample) x
// floor(sum2Width/subsample)), argShift and argTemplate (1 x nT cells of
// int32, 0-based), shiftTable (single shiftCount x 2: rowShift, colShift),
// detections (single 4 x n: row, col, template, score; row and col 0-based
// SUM2 cells, score the MAX2 value truncated toward zero and saturated to the
// signed 32-bit range). No argument is changed.
#include <algorithm>
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_BestMatch/arguments.hpp"
#include "vx_BestMatch/kernel.hpp"

namespace {

using namespace vx_BestMatch;

constexpr const char* kModule = "vx_BestMatch";

// The largest axis whose square, the shift count, is still a signed 32-bit count.
constexpr std::int64_t kMaxShiftsPerAxis = 46340;

// The detection list: module-level storage reused from call to call; the
// kernel empties it before its detection phase.
std::vector<vx::max2::Max2Detection> detectionList;

void bestMatch(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  // Neighbour lists, each cell class-tested as it is taken.
  vx::TakenCells lists = read.cells(kNeighbourTemplates);
  const std::int32_t nT = lists.cells.count;
  read.take(lists, nT, mxINT32_CLASS, vx::ClassMessage::kInt32DataType);

  // The first nT SUM2 maps; the last one taken sets the map size. Cells the
  // caller did not pass are reported after the reading.
  vx::TakenCells maps = read.cells(kSum2Maps);
  read.take(maps, std::min(maps.cells.count, nT), mxSINGLE_CLASS, vx::ClassMessage::kSingle);

  const float shiftRange = read.number<kShiftRange>();
  const mxArray* sizes =
      read.classTested(kSizeTemplates, mxINT32_CLASS, vx::ClassMessage::kInt32SizeTemplates);
  const std::int32_t subsample = read.number<kSubsample>();
  read.finish();

  // What the kernel needs to stay inside its maps and tables.
  for (std::int32_t t = 0; t < nT; ++t) entry.requirePresent(lists.cells, t, lists.at(t));
  if (maps.cells.count < nT) {
    entry.fail(kSum2Maps, vx::ErrorKind::kSize,
               "at least " + std::to_string(nT) + " cells (one per template)",
               std::to_string(maps.cells.count) + " cells");
  }
  const vx::Entry::SameSizeMaps sum2 = entry.sameSizeMaps(maps.cells, maps.arrays, nT);
  entry.requireElements(kSizeTemplates, sizes, nT > 0 ? nT : 1, " (one per template)");
  const std::int32_t* sizeTemplates = entry.dataOf<const std::int32_t>(sizes);
  if (sizeTemplates[0] < 1) {
    entry.fail(kSizeTemplates, vx::ErrorKind::kRange,
               "a first entry (the size that sets the shift step) of at least 1",
               std::to_string(sizeTemplates[0]));
  }
  entry.requireAtLeast(kSubsample, subsample, 1);

  std::vector<vx::max2::NeighbourList> neighbours(static_cast<std::size_t>(nT));
  for (std::int32_t t = 0; t < nT; ++t) {
    const mxArray* array = lists.at(t);
    vx::max2::NeighbourList& list = vx::at(neighbours, t);
    list.indices = entry.dataOf<const std::int32_t>(array);
    list.count = entry.elementsOf(kNeighbourTemplates, array);
    for (std::int32_t n = 0; n < list.count; ++n) {
      if (list.indices[n] < 0 || list.indices[n] >= nT) {
        entry.fail(kNeighbourTemplates, vx::ErrorKind::kRange,
                   "template indices from 0 to " + std::to_string(nT - 1),
                   std::to_string(list.indices[n]) + " in cell " + std::to_string(t) + ", entry " +
                       std::to_string(n) + " (0-based)");
      }
    }
  }
  const std::int64_t perAxis =
      vx::max2::countAxisShifts(shiftRange, sizeTemplates[0], kMaxShiftsPerAxis);
  if (perAxis > kMaxShiftsPerAxis) {
    entry.fail(kShiftRange, vx::ErrorKind::kRange,
               "a shift window of at most " + std::to_string(kMaxShiftsPerAxis) +
                   " shifts per axis (shiftRange x sizeTemplates(1) up to about " +
                   std::to_string(kMaxShiftsPerAxis / 2) + ")",
               "more than " + std::to_string(kMaxShiftsPerAxis) + " shifts per axis");
  }

  // Held at once: the shift table (kernel, result and its packing), the
  // window cells of each axis, the MAX2, winning-shift and winning-template
  // buffers and results, and at most one detection per anchor and template
  // (list, packing and result).
  const std::int32_t max2Height = vx::subsampledExtent(sum2.height, subsample);
  const std::int32_t max2Width = vx::subsampledExtent(sum2.width, subsample);
  const double anchors = static_cast<double>(max2Height) * max2Width;
  const double shiftCount = static_cast<double>(perAxis) * static_cast<double>(perAxis);
  vx::MemoryNeed need;
  need.add(3, shiftCount, 2 * sizeof(float))
      .add(1, anchors > 0 ? (static_cast<double>(max2Height) + max2Width) * perAxis : 0,
           sizeof(std::int32_t))
      .add(2.0 * nT, anchors, sizeof(float) + 2 * sizeof(std::int32_t))
      .add(static_cast<double>(nT), anchors, sizeof(vx::max2::Max2Detection) + 8 * sizeof(float));
  entry.requireMemory(need);

  const vx::max2::RelativeShifts shifts =
      vx::max2::buildRelativeShifts(shiftRange, sizeTemplates[0]);
  const vx::max2::BestMatchResult matched =
      vx::max2::findBestMatches(sum2.maps, sum2.height, sum2.width, neighbours, shifts,
                                sizeTemplates, subsample, detectionList, vx::runSettings());

  const std::int32_t detectionCount =
      vx::checkedCount(detectionList.size(), kModule, "the detection count");

  entry.setResult(0, vx::makeMapCells(1, nT, matched.max2Maps));
  if (entry.offersResult(1)) entry.setResult(1, vx::makeMapCells(1, nT, matched.argShift));
  if (entry.offersResult(2)) entry.setResult(2, vx::makeMapCells(1, nT, matched.argTemplate));
  if (entry.offersResult(3)) {
    std::vector<float> table(shifts.rowShift);
    table.insert(table.end(), shifts.colShift.begin(), shifts.colShift.end());
    entry.setResult(3, vx::makeSingleArray(shifts.shiftCount(), 2, table.data()));
  }
  if (entry.offersResult(4)) {
    std::vector<float> values;
    values.reserve(detectionList.size() * 4);
    for (const vx::max2::Max2Detection& d : detectionList) {
      values.push_back(static_cast<float>(d.row));
      values.push_back(static_cast<float>(d.col));
      values.push_back(static_cast<float>(d.templ));
      values.push_back(static_cast<float>(d.score));
    }
    entry.setResult(4, vx::makeSingleArray(4, detectionCount, values.data()));
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { bestMatch(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
