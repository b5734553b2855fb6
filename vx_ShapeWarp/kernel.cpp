#include "vx_ShapeWarp/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vx/edition.hpp"

namespace vx::warp {
namespace {

// Halves go upward: floor(x + 0.5) in double, stored as single.
float roundHalfUp(double x) { return static_cast<float>(std::floor(x + 0.5)); }

}  // namespace

WarpSetup makeWarpSetup(const WarpParameters& parameters) {
  WarpSetup setup;
  const float h = parameters.scaleShift * 0.5f;
  const double k = std::pow(2.0, static_cast<double>(h));
  setup.ax = static_cast<float>(k * static_cast<double>(parameters.colStretch));
  setup.ay = static_cast<float>(k * static_cast<double>(parameters.rowStretch));
  setup.theta = static_cast<float>(static_cast<double>(parameters.rotation) * kHalfTurn /
                                   static_cast<double>(parameters.numOrient));
  if constexpr (kEdition32) {
    // The cosine and sine of the single angle in double, rounded to single.
    setup.ct = static_cast<float>(std::cos(static_cast<double>(setup.theta)));
    setup.st = static_cast<float>(std::sin(static_cast<double>(setup.theta)));
  } else {
    // The C library's single-precision cosf and sinf of the single angle.
    setup.ct = std::cos(setup.theta);
    setup.st = std::sin(setup.theta);
  }
  setup.a[0] = setup.ax;
  setup.a[4] = setup.ay;
  setup.b[0] = setup.ct;
  setup.b[1] = setup.st;
  setup.b[3] = -setup.st;
  setup.b[4] = setup.ct;
  return setup;
}

void multiplyMatrices(const float* p, std::int32_t m, std::int32_t n, const float* v,
                      std::int32_t cols, float* r) {
  for (std::int32_t j = 0; j < m; ++j) {
    const float* pRow = p + static_cast<std::ptrdiff_t>(j) * n;
    for (std::int32_t i = 0; i < cols; ++i) {
      float sum = 0.0f;
      for (std::int32_t k = 0; k < n; ++k) {
        const Intermediate product =
            static_cast<Intermediate>(pRow[k]) *
            static_cast<Intermediate>(v[static_cast<std::ptrdiff_t>(k) * cols + i]);
        sum = static_cast<float>(static_cast<Intermediate>(sum) + product);
      }
      r[static_cast<std::ptrdiff_t>(j) * cols + i] = sum;
    }
  }
}

namespace {

// p = fl(p + step) while p <= limit (limit < 0, step > 0), as one addition
// after another would give it; false when an addition leaves p unchanged.
//
// Within the binade of p, [2^e, 2^(e+1)) in magnitude with grid u, every sum
// whose magnitude stays at least 2^e is rounded to the grid u, so the step it
// takes is a fixed multiple of u: round(step / u) * u, or, when step / u is
// a half, the even neighbour, which after one step is fixed as well. Two
// equal steps in a row thus mean every further step in the binade is the
// same, and the run of them is one exact multiplication, taken in double
// (all values there are multiples of u below 2^(e+1): nothing is rounded).
// Single additions remain at the binade's edges only, so a wrap takes at
// most a few additions per binade instead of up to 2^24.
bool addWhileAtMost(float& p, float step, float limit) {
  double lastStep = -1.0;
  while (p <= limit) {
    const float next = step + p;
    if (next == p) return false;
    const double taken = static_cast<double>(next) - static_cast<double>(p);  // exact
    p = next;
    if (!(p <= limit) || taken != lastStep) {
      lastStep = taken;
      continue;
    }
    // Steps of `taken` from p while the exact sum p + step stays at or
    // below -2^e, p's binade, and p itself at or below the limit.
    int e = 0;
    std::frexp(p, &e);  // |p| in [2^(e-1), 2^e)
    const double floorOfBinade = -std::ldexp(1.0, e - 1);
    const double lastStart =
        std::min(floorOfBinade - static_cast<double>(step), static_cast<double>(limit));
    if (static_cast<double>(p) > lastStart) continue;
    // Every start p + i * taken, i = 0 .. steps - 1, is at most lastStart.
    double steps = std::floor((lastStart - static_cast<double>(p)) / taken) + 1.0;
    while (steps > 1.0 && static_cast<double>(p) + (steps - 1.0) * taken > lastStart) steps -= 1.0;
    while (static_cast<double>(p) + steps * taken <= lastStart) steps += 1.0;
    p = static_cast<float>(static_cast<double>(p) + steps * taken);
  }
  return true;
}

}  // namespace

bool wrapOrientation(float& o, float numOrient) {
  // While o < 0: o = numOrient + o. Then while o >= numOrient: o = o - numOrient,
  // which is -((-o) + numOrient) since rounding is symmetric; o - numOrient
  // is +0 where it vanishes.
  if (!(numOrient > 0.0f)) return wrapOrientationStepwise(o, numOrient);
  if (o < 0.0f) {
    const float below0 = -std::numeric_limits<float>::denorm_min();
    if (!addWhileAtMost(o, numOrient, below0)) return false;
  }
  if (o >= numOrient) {
    float p = -o;
    const bool ended = addWhileAtMost(p, numOrient, -numOrient);
    o = p == 0.0f ? 0.0f : -p;
    return ended;
  }
  return true;
}

bool wrapOrientationStepwise(float& o, float numOrient) {
  while (o < 0.0f) {
    const float next = numOrient + o;
    if (next == o) return false;
    o = next;
  }
  while (o >= numOrient) {
    const float next = o - numOrient;
    if (next == o) return false;
    o = next;
  }
  return true;
}

WarpReport warpTemplateElements(const ElementArrays& elements, const WarpParameters& parameters,
                                const WarpedArrays& warped) {
  const WarpSetup setup = makeWarpSetup(parameters);
  const float numOrient = static_cast<float>(parameters.numOrient);
  WarpReport report;
  for (std::ptrdiff_t i = 0; i < elements.count; ++i) {
    const float v[3] = {elements.col[i], -elements.row[i], 1.0f};
    float u[3];
    float w[3];
    multiplyMatrices(v, 1, 3, setup.a, 3, u);
    multiplyMatrices(u, 1, 3, setup.b, 3, w);
    warped.col[i] = roundHalfUp(static_cast<double>(w[0]));
    warped.row[i] = roundHalfUp(-static_cast<double>(w[1]));

    float o = parameters.rotation + elements.ori[i];
    const float before = o;
    if (!wrapOrientation(o, numOrient)) {
      report.stuckElement = i;
      report.stuckOrientation = before;
      return report;
    }
    warped.ori[i] = o;
    warped.scale[i] = parameters.scaleShift + elements.scale[i];
  }
  return report;
}

}  // namespace vx::warp
