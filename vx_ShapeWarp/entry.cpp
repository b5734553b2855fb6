// vx_ShapeWarp: scaled, stretched and rotated copy of a template's elements.
//
//   [warpedRow, warpedCol, warpedOri, warpedScale] = vx_ShapeWarp( ...
//       scaleShift, rowStretch, colStretch, rotation, ...
//       elemRow, elemCol, elemOri, elemScale, numOrient)
//
//   scaleShift  added to every scale index; positions scale by 2^(scaleShift/2) (single)
//   rowStretch  extra factor of the row direction (single)
//   colStretch  extra factor of the column direction (single)
//   rotation    in orientation steps; the angle is rotation * 3.1415926 / numOrient (single)
//   elemRow     single array of any shape: row of each element relative to the
//               template's origin; its element count is numElements
//   elemCol     single array of at least numElements: column of each element
//   elemOri     single array of at least numElements: orientation index
//   elemScale   single array of at least numElements: scale index
//   numOrient   number of orientations, at least 1 (single, then truncated)
//
// Results: four new single numElements x 1 arrays. Rows and columns are whole
// numbers, rounded half upward; orientations lie in [0, numOrient). No
// argument is changed.
#include <string>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_ShapeWarp/kernel.hpp"

namespace {

enum Argument {
  kScaleShift = 1,
  kRowStretch,
  kColStretch,
  kRotation,
  kElemRow,
  kElemCol,
  kElemOri,
  kElemScale,
  kNumOrient
};
constexpr const char* kModule = "vx_ShapeWarp";

void shapeWarp(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  vx::warp::WarpParameters parameters;
  parameters.scaleShift = read.single(kScaleShift, "scaleShift");
  parameters.rowStretch = read.single(kRowStretch, "rowStretch");
  parameters.colStretch = read.single(kColStretch, "colStretch");
  parameters.rotation = read.single(kRotation, "rotation");

  // Each element array class-tested as it is taken; the row array's element
  // count is the element count.
  const char* const single = vx::ClassMessage::kSingle;
  const mxArray* rowArray = read.array(kElemRow, "elemRow");
  const std::int32_t numElements = read.elementsOf(rowArray, kElemRow, "elemRow");
  entry.testClass(rowArray, mxSINGLE_CLASS, single);
  const mxArray* colArray = read.classTested(kElemCol, "elemCol", mxSINGLE_CLASS, single);
  const mxArray* oriArray = read.classTested(kElemOri, "elemOri", mxSINGLE_CLASS, single);
  const mxArray* scaleArray = read.classTested(kElemScale, "elemScale", mxSINGLE_CLASS, single);
  parameters.numOrient = read.singleTruncated(kNumOrient, "numOrient");
  read.finish();

  // What the warp needs to end and to stay inside the element arrays.
  entry.requireAtLeast(kNumOrient, "numOrient", parameters.numOrient, 1);
  const std::string forRows = " (the element count of argument 5, elemRow)";
  entry.requireElements(kElemCol, "elemCol", colArray, numElements, forRows);
  entry.requireElements(kElemOri, "elemOri", oriArray, numElements, forRows);
  entry.requireElements(kElemScale, "elemScale", scaleArray, numElements, forRows);

  vx::warp::ElementArrays elements;
  elements.row = entry.dataOf<const float>(rowArray);
  elements.col = entry.dataOf<const float>(colArray);
  elements.ori = entry.dataOf<const float>(oriArray);
  elements.scale = entry.dataOf<const float>(scaleArray);
  elements.count = numElements;
  // Held at once: four buffers and four results of one value per element.
  entry.requireMemory(vx::MemoryNeed().add(8, numElements, sizeof(float)));
  vx::FloatBuffer row(numElements, 1), col(numElements, 1), ori(numElements, 1), scale(numElements, 1);
  const vx::warp::WarpReport report = vx::warp::warpTemplateElements(
      elements, parameters, {row.data(), col.data(), ori.data(), scale.data()});
  if (!report.ok()) {
    entry.fail(vx::ErrorKind::kRange, kElemOri, "elemOri",
               "orientations that adding or subtracting numOrient (" +
                   std::to_string(parameters.numOrient) + ") brings into [0, numOrient)",
               "rotation + elemOri = " + vx::numberText(report.stuckOrientation) + " at element " +
                   std::to_string(report.stuckElement) + " (0-based)");
  }

  entry.setResult(0, vx::makeSingleArray(numElements, 1, row.data()));
  if (entry.offersResult(1)) entry.setResult(1, vx::makeSingleArray(numElements, 1, col.data()));
  if (entry.offersResult(2)) entry.setResult(2, vx::makeSingleArray(numElements, 1, ori.data()));
  if (entry.offersResult(3)) entry.setResult(3, vx::makeSingleArray(numElements, 1, scale.data()));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { shapeWarp(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
