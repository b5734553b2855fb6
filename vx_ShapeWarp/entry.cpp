// vx_ShapeWarp: scaled, stretched and rotated copy of a template's elements.
//
//   [warpedRow, warpedCol, warpedOri, warpedScale] = vx_ShapeWarp( ...
//       scaleShift, rowStretch, colStretch, rotation, ...
//       elemRow, elemCol, elemOri, elemScale, numOrient)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// Results: four new single numElements x 1 arrays. Rows and columns are whole
// numbers, rounded half upward; orientations lie in [0, numOrient). No
// argument is changed.
#include <string>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/reader.hpp"
#include "vx_ShapeWarp/arguments.hpp"
#include "vx_ShapeWarp/kernel.hpp"

namespace {

using namespace vx_ShapeWarp;

constexpr const char* kModule = "vx_ShapeWarp";

void shapeWarp(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  vx::warp::WarpParameters parameters;
  parameters.scaleShift = read.number<kScaleShift>();
  parameters.rowStretch = read.number<kRowStretch>();
  parameters.colStretch = read.number<kColStretch>();
  parameters.rotation = read.number<kRotation>();

  // Each element array class-tested as it is taken; the row array's element
  // count is the element count.
  const char* const single = vx::ClassMessage::kSingle;
  const mxArray* rowArray = read.array(kElemRow);
  const std::int32_t numElements = read.elementsOf(kElemRow, rowArray);
  entry.testClass(rowArray, mxSINGLE_CLASS, single);
  const mxArray* colArray = read.classTested(kElemCol, mxSINGLE_CLASS, single);
  const mxArray* oriArray = read.classTested(kElemOri, mxSINGLE_CLASS, single);
  const mxArray* scaleArray = read.classTested(kElemScale, mxSINGLE_CLASS, single);
  parameters.numOrient = read.number<kNumOrient>();
  read.finish();

  // What the warp needs to end and to stay inside the element arrays.
  entry.requireAtLeast(kNumOrient, parameters.numOrient, 1);
  const std::string forRows = " (the element count of argument 5, elemRow)";
  entry.requireElements(kElemCol, colArray, numElements, forRows);
  entry.requireElements(kElemOri, oriArray, numElements, forRows);
  entry.requireElements(kElemScale, scaleArray, numElements, forRows);

  vx::warp::ElementArrays elements;
  elements.row = entry.dataOf<const float>(rowArray);
  elements.col = entry.dataOf<const float>(colArray);
  elements.ori = entry.dataOf<const float>(oriArray);
  elements.scale = entry.dataOf<const float>(scaleArray);
  elements.count = numElements;
  // Held at once: four buffers and four results of one value per element.
  entry.requireMemory(vx::MemoryNeed().add(8, numElements, sizeof(float)));
  vx::FloatBuffer row(numElements, 1), col(numElements, 1), ori(numElements, 1),
      scale(numElements, 1);
  const vx::warp::WarpReport report = vx::warp::warpTemplateElements(
      elements, parameters, {row.data(), col.data(), ori.data(), scale.data()});
  if (!report.ok()) {
    entry.fail(kElemOri, vx::ErrorKind::kRange,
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
