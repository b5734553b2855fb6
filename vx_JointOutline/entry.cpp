// vx_JointOutline: learning one template shared by several training images.
//
//   vx_JointOutline(numOrient, shiftReach, ignored, subsample, numElement,
//       numSelected, stopThreshold, numImage, mapHeight, mapWidth,
//       sum1Maps, max1Maps, max1Trace, halfSize, inhibitionMaps, symbolMaps,
//       tableSize, lambdaTable, meanTable, logZTable,
//       outOri, outRow, outCol, outLambda, outLogZ,
//       templateDrawing, instanceDrawings, shiftRow, shiftCol, shiftOri)
//
//   numOrient, shiftReach, subsample, numElement, numImage, mapHeight,
//   mapWidth, halfSize, tableSize   scalars, rounded (floor(x + 0.5))
//   ignored          any numeric scalar; has no effect
//   stopThreshold    scalar, as a double
//   sum1Maps         cell, cell i + numImage*o: single mapHeight x mapWidth
//   max1Maps         cell, same order: single max1Height x max1Width
//   max1Trace        cell, same order: int32 max1Height x max1Width (0-based shift)
//   inhibitionMaps   cell, cell a + numOrient*b: single (4h+1) x (4h+1)
//   symbolMaps       cell, cell o: single (2h+1) x (2h+1)
//   lambdaTable, meanTable, logZTable   single, tableSize elements
//   shiftRow, shiftCol, shiftOri        cells of numOrient int32 arrays; numshift
//                                       is the element count of shiftRow's last cell
// with max1Height = floor(mapHeight/subsample), max1Width = floor(mapWidth/subsample).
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
#include "vx_JointOutline/kernel.hpp"

namespace {

enum Argument {
  kNumOrient = 1, kShiftReach, kIgnored, kSubsample, kNumElement, kNumSelected, kStopThreshold,
  kNumImage, kMapHeight, kMapWidth, kSum1Maps, kMax1Maps, kMax1Trace, kHalfSize, kInhibitionMaps,
  kSymbolMaps, kTableSize, kLambdaTable, kMeanTable, kLogZTable, kOutOri, kOutRow, kOutCol,
  kOutLambda, kOutLogZ, kTemplateDrawing, kInstanceDrawings, kShiftRow, kShiftCol, kShiftOri
};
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
    entry.fail(vx::ErrorKind::kSize, taken.cells.position, taken.cells.name,
               "at least " + std::to_string(cellsNeeded) + " cells (" + cellsFor + ")",
               std::to_string(taken.cells.count) + " cells");
  }
  for (std::int64_t m = 0; m < cellsNeeded; ++m) {
    const mxArray* array = vx::at(taken.arrays, m);
    const auto index = static_cast<std::int32_t>(m);
    if (array == nullptr) {
      entry.requirePresent(taken.cells, index, array);
    }
    entry.requireElements(taken.cells.position, taken.cells.name, array, static_cast<std::ptrdiff_t>(needed),
                          std::string(" (") + neededFor + ") in cell " + std::to_string(m));
  }
}

void checkArray(const vx::Entry& entry, int position, const char* name, const mxArray* array,
                mxClassID required, std::int64_t needed, const std::string& neededFor) {
  entry.requireClass(position, name, array, required);
  entry.requireElements(position, name, array, static_cast<std::ptrdiff_t>(needed), neededFor);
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
  const std::int32_t numOrient = read.rounded(kNumOrient, "numOrient");
  const std::int32_t shiftReach = read.rounded(kShiftReach, "shiftReach");
  (void)read.real(kIgnored, "ignored");
  const std::int32_t subsample = read.rounded(kSubsample, "subsample");
  const std::int32_t numElement = read.rounded(kNumElement, "numElement");
  const mxArray* numSelected = read.array(kNumSelected, "numSelected");
  const double stopThreshold = read.real(kStopThreshold, "stopThreshold");
  const std::int32_t numImage = read.rounded(kNumImage, "numImage");
  const std::int32_t mapHeight = read.rounded(kMapHeight, "mapHeight");
  const std::int32_t mapWidth = read.rounded(kMapWidth, "mapWidth");

  vx::TakenCells sum1 = read.cells(kSum1Maps, "sum1Maps");
  read.takeCrosswise(sum1, numImage, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells max1 = read.cells(kMax1Maps, "max1Maps");
  read.takeCrosswise(max1, numImage, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells trace = read.cells(kMax1Trace, "max1Trace");
  read.takeCrosswise(trace, numImage, numOrient, mxINT32_CLASS, vx::ClassMessage::kInt32Type);

  const std::int32_t halfSize = read.rounded(kHalfSize, "halfSize");
  vx::TakenCells inhibition = read.cells(kInhibitionMaps, "inhibitionMaps");
  read.takeCrosswise(inhibition, numOrient, numOrient, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  vx::TakenCells symbols = read.cells(kSymbolMaps, "symbolMaps");
  read.takeCrosswise(symbols, numOrient, 1, mxSINGLE_CLASS, vx::ClassMessage::kSingle);

  const std::int32_t tableSize = read.rounded(kTableSize, "tableSize");
  const mxArray* lambdaTable = read.array(kLambdaTable, "lambdaTable");
  const mxArray* meanTable = read.array(kMeanTable, "meanTable");
  const mxArray* logZTable = read.array(kLogZTable, "logZTable");
  const char* const outNames[5] = {"outOri", "outRow", "outCol", "outLambda", "outLogZ"};
  const mxArray* outs[5];
  for (int n = 0; n < 5; ++n) outs[n] = read.array(kOutOri + n, outNames[n]);
  const mxArray* templateDrawing = read.array(kTemplateDrawing, "templateDrawing");

  vx::TakenCells drawings = read.cells(kInstanceDrawings, "instanceDrawings");
  read.takeCrosswise(drawings, numImage, 1, mxSINGLE_CLASS, vx::ClassMessage::kSingle);

  std::int32_t numshift = 0;
  vx::TakenCells shiftRow = read.cells(kShiftRow, "shiftRow");
  read.takeCrosswise(shiftRow, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision,
            [&](std::int64_t, const mxArray* cell) { numshift = read.elementsOf(cell, kShiftRow, "shiftRow"); });
  vx::TakenCells shiftCol = read.cells(kShiftCol, "shiftCol");
  read.takeCrosswise(shiftCol, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision);
  vx::TakenCells shiftOri = read.cells(kShiftOri, "shiftOri");
  read.takeCrosswise(shiftOri, numOrient, 1, mxINT32_CLASS, vx::ClassMessage::kInt32Precision);

  read.finish();

  // What the learning needs to stay inside the caller's arrays.
  entry.requireAtLeast(kNumOrient, "numOrient", numOrient, 1);
  entry.requireAtLeast(kShiftReach, "shiftReach", shiftReach, 0);
  entry.requireAtLeast(kSubsample, "subsample", subsample, 1);
  checkArray(entry, kNumSelected, "numSelected", numSelected, mxDOUBLE_CLASS, 1, "");
  entry.requireAtLeast(kNumImage, "numImage", numImage, 1);
  entry.requireAtLeast(kMapHeight, "mapHeight", mapHeight, 0);
  entry.requireAtLeast(kMapWidth, "mapWidth", mapWidth, 0);

  const std::int64_t pixels = std::int64_t{mapHeight} * mapWidth;
  const std::int32_t max1Height = vx::learn::max1Extent(mapHeight, subsample);
  const std::int32_t max1Width = vx::learn::max1Extent(mapWidth, subsample);
  const std::int64_t cells = std::int64_t{max1Height} * max1Width;
  const std::int64_t perImage = std::int64_t{numImage} * numOrient;
  checkCells(entry, sum1, perImage, "numImage x numOrient", pixels, "mapHeight x mapWidth");
  checkCells(entry, max1, perImage, "numImage x numOrient", cells, "max1Height x max1Width");
  checkCells(entry, trace, perImage, "numImage x numOrient", cells, "max1Height x max1Width");

  entry.requireAtLeast(kHalfSize, "halfSize", halfSize, 0);
  const std::int64_t inhibitionSide = 4 * std::int64_t{halfSize} + 1;
  const std::int64_t symbolSide = 2 * std::int64_t{halfSize} + 1;
  checkCells(entry, inhibition, std::int64_t{numOrient} * numOrient, "numOrient x numOrient",
             squareCount(inhibitionSide), "(4 halfSize + 1)^2");
  checkCells(entry, symbols, numOrient, "numOrient", squareCount(symbolSide),
             "(2 halfSize + 1)^2");

  entry.requireAtLeast(kTableSize, "tableSize", tableSize, 1);
  checkArray(entry, kLambdaTable, "lambdaTable", lambdaTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  checkArray(entry, kMeanTable, "meanTable", meanTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  checkArray(entry, kLogZTable, "logZTable", logZTable, mxSINGLE_CLASS, tableSize, " (tableSize)");
  const std::int32_t records = std::max(numElement, 1);
  for (int n = 0; n < 5; ++n) {
    checkArray(entry, kOutOri + n, outNames[n], outs[n], mxSINGLE_CLASS, records,
               " (max(numElement, 1))");
  }
  checkArray(entry, kTemplateDrawing, "templateDrawing", templateDrawing, mxSINGLE_CLASS, pixels,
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
        entry.fail(vx::ErrorKind::kRange, kShiftOri, "shiftOri",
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
