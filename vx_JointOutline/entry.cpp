// vx_JointOutline: learning one template shared by several training images.
//
//   vx_JointOutline(numOrient, shiftReach, ignored, subsample, numElement,
//       numSelected, stopThreshold, numImage, mapHeight, mapWidth,
//       sum1Maps, max1Maps, max1Trace, halfSize, inhibitionMaps, symbolMaps,
//       tableSize, lambdaTable, meanTable, logZTable,
//       outOri, outRow, outCol, outLambda, outLogZ,
//       templateDrawing, instanceDrawings, shiftRow, shiftCol, shiftOri)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// No result. Written in place, where the caller's data lies: numSelected(1)
// (double), entries 1..numSelected of outOri, outRow, outCol (1-based MAX1
// cells), outLambda, outLogZ (single, at least max(numElement, 1) elements),
// templateDrawing and every cell of instanceDrawings (single mapHeight x
// mapWidth, cleared first), and sum1Maps, max1Maps and max1Trace (inhibited
// and refreshed). Nothing is changed unless every argument passes its checks.
// An argument the module only reads that shares its data with one of those
// (the same host variable in both) is read as it was when the call began.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_JointOutline/arguments.hpp"
#include "vx_JointOutline/kernel.hpp"

namespace {

using namespace vx_JointOutline;

constexpr const char* kModule = "vx_JointOutline";

// (4h + 1)^2 and the like as an element count, saturated where no array can
// be that large.
std::int64_t squareCount(std::int64_t side) {
  if (side > 3037000499) return INT64_MAX;
  return side * side;
}

// Every cell the module reads is there, holds an array, and has at least
// `needed` elements.
void checkCells(const vx::Entry& entry, const vx::TakenCells& taken, std::int64_t cellsNeeded,
                const char* cellsFor, std::int64_t needed, const char* neededFor) {
  if (taken.cells.count < cellsNeeded) {
    entry.fail(taken.cells.argument, vx::ErrorKind::kSize,
               "at least " + std::to_string(cellsNeeded) + " cells (" + cellsFor + ")",
               std::to_string(taken.cells.count) + " cells");
  }
  for (std::int64_t m = 0; m < cellsNeeded; ++m) {
    const mxArray* array = vx::at(taken.arrays, m);
    const auto index = static_cast<std::int32_t>(m);
    if (array == nullptr) {
      entry.requirePresent(taken.cells, index, array);
    }
    entry.requireElements(taken.cells.argument, array, static_cast<std::ptrdiff_t>(needed),
                          std::string(" (") + neededFor + ") in cell " + std::to_string(m));
  }
}

void checkArray(const vx::Entry& entry, const vx::Argument& argument, const mxArray* array,
                mxClassID required, std::int64_t needed, const std::string& neededFor) {
  entry.requireClass(argument, array, required);
  entry.requireElements(argument, array, static_cast<std::ptrdiff_t>(needed), neededFor);
}

// Copies of the read-only arrays whose memory the call also writes. The
// kernel then reads the values the caller passed, however it writes.
class PrivateCopies {
 public:
  PrivateCopies(const vx::Entry& entry, const vx::WrittenMemory& written)
      : entry_(entry), written_(written) {}

  template <typename T>
  const T* dataOf(const mxArray* array) {
    const T* data = entry_.dataOf<const T>(array);
    if (!written_.overlaps(array)) return data;
    const std::size_t count = mxGetNumberOfElements(array);
    std::vector<unsigned char>& copy = held_.emplace_back(count * sizeof(T));
    std::memcpy(copy.data(), data, copy.size());
    return reinterpret_cast<const T*>(copy.data());
  }

 private:
  const vx::Entry& entry_;
  const vx::WrittenMemory& written_;
  std::deque<std::vector<unsigned char>> held_;
};

template <typename T>
vx::MapView<T> viewOf(const vx::Entry& entry, const mxArray* array, std::int64_t rows,
                      std::int64_t cols) {
  return vx::MapView<T>(entry.dataOf<T>(array), static_cast<std::int32_t>(rows),
                        static_cast<std::int32_t>(cols));
}

void jointOutline(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);

  // The arguments in their fixed order, each class test as its array is taken.
  const std::int32_t numOrient = read.number<kNumOrient>();
  const std::int32_t shiftReach = read.number<kShiftReach>();
  (void)read.number<kIgnored>();
  const std::int32_t subsample = read.number<kSubsample>();
  const std::int32_t numElement = read.number<kNumElement>();
  const mxArray* numSelected = read.array(kNumSelected);
  const double stopThreshold = read.number<kStopThreshold>();
  const std::int32_t numImage = read.number<kNumImage>();
  const std::int32_t mapHeight = read.number<kMapHeight>();
  const std::int32_t mapWidth = read.number<kMapWidth>();

  vx::TakenCells sum1 = read.cells(kSum1Maps);
  read.takeCrosswise(sum1, numImage, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells max1 = read.cells(kMax1Maps);
  read.takeCrosswise(max1, numImage, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells trace = read.cells(kMax1Trace);
  read.takeCrosswise(trace, numImage, numOrient, mxINT32_CLASS, vx::ClassMessage::kInt32Type);

  const std::int32_t halfSize = read.number<kHalfSize>();
  vx::TakenCells inhibition = read.cells(kInhibitionMaps);
  read.takeCrosswise(inhibition, numOrient, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells symbols = read.cells(kSymbolMaps);
  read.takeCrosswise(symbols, numOrient, 1, mxSINGLE_CLASS, vx::ClassMessage::kSingle);

  const std::int32_t tableSize = read.number<kTableSize>();
  const mxArray* lambdaTable = read.array(kLambdaTable);
  const mxArray* meanTable = read.array(kMeanTable);
  const mxArray* logZTable = read.array(kLogZTable);
  // outOri, outRow, outCol, outLambda, outLogZ: five arguments in a row.
  static_assert(kOutLogZ.position == kOutOri.position + 4);
  const vx::Argument* const outArguments = &kArguments[kOutOri.position - 1];
  const mxArray* outs[5];
  for (int n = 0; n < 5; ++n) outs[n] = read.array(outArguments[n]);
  const mxArray* templateDrawing = read.array(kTemplateDrawing);

  vx::TakenCells drawings = read.cells(kInstanceDrawings);
  read.takeCrosswise(drawings, numImage, 1, mxSINGLE_CLASS, vx::ClassMessage::kSingle);

  std::int32_t numshift = 0;
  vx::TakenCells shiftRow = read.cells(kShiftRow);
  read.takeCrosswise(
      shiftRow, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision,
      [&](std::int64_t, const mxArray* cell) { numshift = read.elementsOf(kShiftRow, cell); });
  vx::TakenCells shiftCol = read.cells(kShiftCol);
  read.takeCrosswise(shiftCol, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision);
  vx::TakenCells shiftOri = read.cells(kShiftOri);
  read.takeCrosswise(shiftOri, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision);

  read.finish();

  // What the learning needs to stay inside the caller's arrays.
  entry.requireAtLeast(kNumOrient, numOrient, 1);
  entry.requireAtLeast(kShiftReach, shiftReach, 0);
  entry.requireAtLeast(kSubsample, subsample, 1);
  checkArray(entry, kNumSelected, numSelected, mxDOUBLE_CLASS, 1, "");
  entry.requireAtLeast(kNumImage, numImage, 1);
  entry.requireAtLeast(kMapHeight, mapHeight, 0);
  entry.requireAtLeast(kMapWidth, mapWidth, 0);

  const std::int64_t pixels = std::int64_t{mapHeight} * mapWidth;
  const std::int32_t max1Height = vx::learn::max1Extent(mapHeight, subsample);
  const std::int32_t max1Width = vx::learn::max1Extent(mapWidth, subsample);
  const std::int64_t cells = std::int64_t{max1Height} * max1Width;
  const std::int64_t perImage = std::int64_t{numImage} * numOrient;
  checkCells(entry, sum1, perImage, "numImage x numOrient", pixels, "mapHeight x mapWidth");
  checkCells(entry, max1, perImage, "numImage x numOrient", cells, "max1Height x max1Width");
  checkCells(entry, trace, perImage, "numImage x numOrient", cells, "max1Height x max1Width");

  entry.requireAtLeast(kHalfSize, halfSize, 0);
  const std::int64_t inhibitionSide = 4 * std::int64_t{halfSize} + 1;
  const std::int64_t symbolSide = 2 * std::int64_t{halfSize} + 1;
  checkCells(entry, inhibition, std::int64_t{numOrient} * numOrient, "numOrient x numOrient",
             squareCount(inhibitionSide), "(4 halfSize + 1)^2");
  checkCells(entry, symbols, numOrient, "numOrient", squareCount(symbolSide), "(2 halfSize + 1)^2");

  entry.requireAtLeast(kTableSize, tableSize, 1);
  checkArray(entry, kLambdaTable, lambdaTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  checkArray(entry, kMeanTable, meanTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  checkArray(entry, kLogZTable, logZTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  const std::int32_t records = std::max(numElement, 1);
  for (int n = 0; n < 5; ++n) {
    checkArray(entry, outArguments[n], outs[n], mxSINGLE_CLASS, records, " (max(numElement, 1))");
  }
  checkArray(entry, kTemplateDrawing, templateDrawing, mxSINGLE_CLASS, pixels,
             " (mapHeight x mapWidth)");
  checkCells(entry, drawings, numImage, "numImage", pixels, "mapHeight x mapWidth");

  checkCells(entry, shiftRow, numOrient, "numOrient", numshift,
             "numshift, the element count of the last cell");
  checkCells(entry, shiftCol, numOrient, "numOrient", numshift, "numshift");
  checkCells(entry, shiftOri, numOrient, "numOrient", numshift, "numshift");
  for (std::int32_t o = 0; o < numOrient; ++o) {
    const std::int32_t* oris = entry.dataOf<const std::int32_t>(vx::at(shiftOri.arrays, o));
    for (std::int32_t k = 0; k < numshift; ++k) {
      if (oris[k] < 0 || oris[k] >= numOrient) {
        entry.fail(kShiftOri, vx::ErrorKind::kRange,
                   "orientations 0 to " + std::to_string(numOrient - 1) + " (numOrient - 1)",
                   std::to_string(oris[k]) + " at entry " + std::to_string(k) + " of cell " +
                       std::to_string(o));
      }
    }
  }

  // Every check has passed: the context refers to the caller's data, except
  // for read-only data that shares memory with an array written in place,
  // which is read from a copy made now, before anything is written.
  vx::WrittenMemory written;
  written.add(numSelected);
  for (const mxArray* out : outs) written.add(out);
  written.add(templateDrawing);
  for (std::int32_t i = 0; i < numImage; ++i) written.add(vx::at(drawings.arrays, i));
  for (std::int64_t m = 0; m < perImage; ++m) {
    const auto at = static_cast<std::size_t>(m);
    written.add(sum1.arrays[at]);
    written.add(max1.arrays[at]);
    written.add(trace.arrays[at]);
  }
  // Held at once: the MAX1 sums per orientation and those copies.
  vx::MemoryNeed need;
  need.add(numOrient, static_cast<double>(cells), sizeof(float));
  const auto addCopy = [&](const mxArray* array) {
    if (written.overlaps(array)) need.add(1, mxGetNumberOfElements(array), mxGetElementSize(array));
  };
  for (const mxArray* array : inhibition.arrays) addCopy(array);
  for (const vx::TakenCells* set : {&symbols, &shiftRow, &shiftCol, &shiftOri}) {
    for (const mxArray* array : set->arrays) addCopy(array);
  }
  for (const mxArray* table : {lambdaTable, meanTable, logZTable}) addCopy(table);
  entry.requireMemory(need);
  PrivateCopies copies(entry, written);

  vx::learn::LearnContext ctx;
  ctx.numOrient = numOrient;
  ctx.numImage = numImage;
  ctx.mapHeight = mapHeight;
  ctx.mapWidth = mapWidth;
  ctx.subsample = subsample;
  ctx.halfSize = halfSize;
  ctx.shiftReach = shiftReach;
  ctx.numElement = numElement;
  ctx.stopThreshold = stopThreshold;
  ctx.numshift = numshift;
  for (std::int64_t m = 0; m < perImage; ++m) {
    const auto at = static_cast<std::size_t>(m);
    ctx.sum1Maps.push_back(viewOf<float>(entry, sum1.arrays[at], mapHeight, mapWidth));
    ctx.max1Maps.push_back(viewOf<float>(entry, max1.arrays[at], max1Height, max1Width));
    ctx.max1Trace.push_back(viewOf<std::int32_t>(entry, trace.arrays[at], max1Height, max1Width));
  }
  for (std::int64_t m = 0; m < std::int64_t{numOrient} * numOrient; ++m) {
    const mxArray* factors = vx::at(inhibition.arrays, m);
    ctx.inhibitionMaps.emplace_back(copies.dataOf<float>(factors),
                                    static_cast<std::int32_t>(inhibitionSide),
                                    static_cast<std::int32_t>(inhibitionSide));
  }
  for (std::int32_t o = 0; o < numOrient; ++o) {
    const auto at = static_cast<std::size_t>(o);
    ctx.symbolMaps.emplace_back(copies.dataOf<float>(symbols.arrays[at]),
                                static_cast<std::int32_t>(symbolSide),
                                static_cast<std::int32_t>(symbolSide));
    ctx.shiftRow.push_back(copies.dataOf<std::int32_t>(shiftRow.arrays[at]));
    ctx.shiftCol.push_back(copies.dataOf<std::int32_t>(shiftCol.arrays[at]));
    ctx.shiftOri.push_back(copies.dataOf<std::int32_t>(shiftOri.arrays[at]));
  }
  ctx.tableSize = tableSize;
  ctx.lambdaTable = copies.dataOf<float>(lambdaTable);
  ctx.meanTable = copies.dataOf<float>(meanTable);
  ctx.logZTable = copies.dataOf<float>(logZTable);
  ctx.outOri = entry.dataOf<float>(outs[0]);
  ctx.outRow = entry.dataOf<float>(outs[1]);
  ctx.outCol = entry.dataOf<float>(outs[2]);
  ctx.outLambda = entry.dataOf<float>(outs[3]);
  ctx.outLogZ = entry.dataOf<float>(outs[4]);
  ctx.templateDrawing = viewOf<float>(entry, templateDrawing, mapHeight, mapWidth);
  for (std::int32_t i = 0; i < numImage; ++i) {
    ctx.instanceDrawings.push_back(
        viewOf<float>(entry, vx::at(drawings.arrays, i), mapHeight, mapWidth));
  }
  ctx.console = [](const std::string& text) { mexPrintf("%s", text.c_str()); };
  ctx.run = vx::runSettings();

  double* selected = entry.dataOf<double>(numSelected);
  vx::learn::selectElements(ctx);
  selected[0] = ctx.numSelected;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { jointOutline(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
