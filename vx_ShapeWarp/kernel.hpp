// Kernel of the module vx_ShapeWarp (namespace vx::warp).
//
// Template warping: scale, stretch and rotate a template's element positions
// about its origin, turn their orientations by the same rotation and shift
// their scale indices.
//
// Positions are relative to the template's origin (row 0, column 0); the
// column is the x coordinate (to the right) and the negated row the y
// coordinate (upwards), so a positive rotation turns the template
// counterclockwise as seen on an image whose rows run downwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::warp {

// The angle constant of one half turn: 3.1415926, in double.
inline constexpr double kHalfTurn = 3.1415926;

struct WarpParameters {
  float scaleShift = 0.0f;  // added to every scale; positions scale by 2^(scaleShift / 2)
  float rowStretch = 1.0f;
  float colStretch = 1.0f;
  float rotation = 0.0f;  // in orientation steps of kHalfTurn / numOrient
  std::int32_t numOrient = 1;
};

// The working values fixed for one call: the column and row factors, the
// angle, its cosine and sine, the scaling matrix A and the rotation matrix B
// (row-major 3 x 3, third row and column zero).
struct WarpSetup {
  float ax = 0.0f;
  float ay = 0.0f;
  float theta = 0.0f;
  float ct = 0.0f;
  float st = 0.0f;
  float a[9] = {};
  float b[9] = {};
};

WarpSetup makeWarpSetup(const WarpParameters& parameters);

// r (m x cols) = p (m x n) times v (n x cols), all row-major (p[j * n + k]).
// Each sum starts at 0 and runs over k = 0 .. n-1 in single precision; the
// 32-bit edition keeps each product wide before adding it.
void multiplyMatrices(const float* p, std::int32_t m, std::int32_t n, const float* v,
                      std::int32_t cols, float* r);

// Brings o into [0, numOrient) by adding numOrient while o < 0, then
// subtracting it while o >= numOrient, each step in single precision. A
// NaN passes unchanged. Returns false, with o as far as it got, when a step
// leaves o unchanged: the wrap could then never end (infinities, and values
// so large that numOrient is lost in their last place).
// It jumps over the runs of additions that are exact and gives the result
// of the step-by-step form, wrapOrientationStepwise, in a bounded time.
bool wrapOrientation(float& o, float numOrient);
bool wrapOrientationStepwise(float& o, float numOrient);

struct ElementArrays {
  const float* row = nullptr;
  const float* col = nullptr;
  const float* ori = nullptr;
  const float* scale = nullptr;
  std::ptrdiff_t count = 0;
};

struct WarpedArrays {
  float* row = nullptr;
  float* col = nullptr;
  float* ori = nullptr;
  float* scale = nullptr;
};

// What the warp could not do: the first element whose orientation cannot be
// wrapped, and its orientation (rotation + elemOri) before the wrap.
struct WarpReport {
  std::ptrdiff_t stuckElement = -1;
  float stuckOrientation = 0.0f;
  bool ok() const { return stuckElement < 0; }
};

// Fills every output array with `elements.count` values; requires numOrient
// >= 1. When the report is not ok, the outputs from the stuck element on are
// incomplete and must not be delivered.
WarpReport warpTemplateElements(const ElementArrays& elements, const WarpParameters& parameters,
                                const WarpedArrays& warped);

}  // namespace vx::warp
