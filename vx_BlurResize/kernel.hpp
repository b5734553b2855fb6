// Kernel of the module vx_BlurResize (namespace vx::resize).
//
// A grey image resized by a factor, blurred first when shrunk. The result
// has round(factor * size) pixels each way (halves away from zero); its
// pixel j (1-based) takes the value at (j - 0.5) / factor + 0.5 of the
// input, kept within [1, size], by linear interpolation on the cell around
// it: a + b*x + c*y + d*x*y with b, c, d the differences of the cell's
// corners, each formed and added in that order.
//
// For factor < 1 the input pixels read are first blurred by a Gaussian of
// width sigma = (1/factor - 1)/2 and reach ceil(3 sigma), edge pixels
// repeated: g(k) = exp(-(k^2) / (2 sigma^2)) for k = -reach..reach, divided
// by their sum (added left to right), and each blurred pixel the sum, from
// 0, of (g(k1) * g(k2)) times the pixel it meets, k2 (columns) outer and k1
// (rows) inner, one product after the other. Only the pixels that the
// interpolation reads are blurred. The fast form keeps every order, so the
// bits are the same for every thread count and instruction set.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/parallel.hpp"

namespace vx::resize {

// round(factor * extent), halves away from zero, as a double.
double resizedExtent(double factor, std::int32_t extent);

// The blur's reach, ceil(3 sigma), for factor < 1 (0 for factor >= 1).
double blurReach(double factor);

// The blur's weights g(-reach..reach), divided by their sum.
std::vector<double> blurWeights(double factor);

// Requires height, width >= 2, factor > 0 and finite, and `out` holding
// newHeight x newWidth doubles (resizedExtent of each side).
void blurResize(const double* image, std::int32_t height, std::int32_t width, double factor,
                std::int32_t newHeight, std::int32_t newWidth, double* out, const RunSettings& run);

// The same by the plain loops, for tests.
void blurResizeReference(const double* image, std::int32_t height, std::int32_t width,
                         double factor, std::int32_t newHeight, std::int32_t newWidth, double* out);

// Bytes the fast form holds besides its result, for `threads` threads.
double workingBytes(std::int32_t height, std::int32_t width, double factor, std::int32_t newHeight,
                    std::int32_t newWidth, int threads);

}  // namespace vx::resize
