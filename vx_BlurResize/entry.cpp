// vx_BlurResize: a grey image resized by a factor, blurred first when shrunk.
//
//   out = vx_BlurResize(image, factor)
//
//   image   a double array of at least 2 x 2
//   factor  a double, positive and finite
//
// Result: a double array of round(factor * rows) x round(factor * columns)
// (halves away from zero). Pixel j (1-based) of the result takes the value
// at (j - 0.5) / factor + 0.5 of the input, kept within the image, by linear
// interpolation; when factor < 1 the pixels read are first blurred by a
// Gaussian of width (1/factor - 1)/2 with edge pixels repeated. The order
// of every operation is fixed (kernel.hpp), so the result is the same bits
// on every host, thread count and instruction set. Nothing the caller
// passed is changed.
#include <cmath>
#include <cstdint>
#include <string>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/budget.hpp"
#include "vx/reader.hpp"
#include "vx_BlurResize/arguments.hpp"
#include "vx_BlurResize/kernel.hpp"

namespace {

using namespace vx_BlurResize;

constexpr const char* kModule = "vx_BlurResize";

void blurResizeEntry(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const mxArray* image = read.array(kImage);
  const double factor = read.number<kFactor>();
  read.finish();

  entry.requireClass(kImage, image, mxDOUBLE_CLASS);
  entry.requireRealFull(kImage, image);
  if (mxGetNumberOfDimensions(image) != 2) {
    entry.fail(kImage, vx::ErrorKind::kSize, "a 2-D array", vx::describe(image));
  }
  const std::int32_t height = entry.rowsOf(kImage, image);
  const std::int32_t width = entry.colsOf(kImage, image);
  if (height < 2 || width < 2) {
    entry.fail(kImage, vx::ErrorKind::kSize, "an array of at least 2 x 2", vx::describe(image));
  }
  if (!(factor > 0.0) || !std::isfinite(factor)) {
    entry.fail(kFactor, vx::ErrorKind::kRange, "a positive, finite number", vx::numberText(factor));
  }
  const double newHeight = vx::resize::resizedExtent(factor, height);
  const double newWidth = vx::resize::resizedExtent(factor, width);
  if (newHeight > 2147483647.0 || newWidth > 2147483647.0) {
    entry.fail(kFactor, vx::ErrorKind::kRange,
               "a factor that leaves at most 2147483647 rows and columns",
               vx::numberText(factor) + " (" + vx::numberText(newHeight) + " x " +
                   vx::numberText(newWidth) + ")");
  }
  const std::int32_t rows = static_cast<std::int32_t>(newHeight);
  const std::int32_t cols = static_cast<std::int32_t>(newWidth);
  const vx::RunSettings run = vx::runSettings();
  vx::MemoryNeed need;
  need.add(1, newHeight * newWidth, sizeof(double))
      .add(1, vx::resize::workingBytes(height, width, factor, rows, cols, run.threads), 1);
  entry.requireMemory(need);

  // Every value is written (none when the result is empty).
  mxArray* out = vx::newUnsetArray(mxDOUBLE_CLASS, rows, cols);
  vx::resize::blurResize(entry.dataOf<double>(image), height, width, factor, rows, cols,
                         static_cast<double*>(mxGetData(out)), run);
  entry.setResult(0, out);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { blurResizeEntry(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
