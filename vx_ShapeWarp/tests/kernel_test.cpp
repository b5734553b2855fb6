#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "vx/edition.hpp"
#include "vx_ShapeWarp/kernel.hpp"

namespace vx::warp {
namespace {

struct Warped {
  std::vector<float> row, col, ori, scale;
  WarpReport report;
};

Warped warp(const WarpParameters& p, const std::vector<float>& row, const std::vector<float>& col,
            std::vector<float> ori = {}, std::vector<float> scale = {}) {
  const std::size_t n = row.size();
  ori.resize(n, 0.0f);
  scale.resize(n, 0.0f);
  Warped out;
  out.row.assign(n, -99.0f);
  out.col.assign(n, -99.0f);
  out.ori.assign(n, -99.0f);
  out.scale.assign(n, -99.0f);
  out.report = warpTemplateElements(
      {row.data(), col.data(), ori.data(), scale.data(), static_cast<std::ptrdiff_t>(n)}, p,
      {out.row.data(), out.col.data(), out.ori.data(), out.scale.data()});
  return out;
}

WarpParameters params(float scaleShift, float rotation, std::int32_t numOrient,
                      float rowStretch = 1.0f, float colStretch = 1.0f) {
  WarpParameters p;
  p.scaleShift = scaleShift;
  p.rotation = rotation;
  p.numOrient = numOrient;
  p.rowStretch = rowStretch;
  p.colStretch = colStretch;
  return p;
}

TEST(MultiplyMatrices, RowMajorProductSummedInIndexOrder) {
  // (2 x 3) times (3 x 2), small whole numbers: every step exact.
  const float p[6] = {1, 2, 3, 4, 5, 6};
  const float v[6] = {7, 8, 9, 10, 11, 12};
  float r[4] = {};
  multiplyMatrices(p, 2, 3, v, 2, r);
  EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{58, 64, 139, 154}));
  // The partial sum stays single in both editions: 1e8 + 1 is lost before
  // -1e8 comes, so the sum is 0 (it would be 1 in the reverse order).
  const float big[3] = {1e8f, 1.0f, -1e8f};
  const float ones[3] = {1, 1, 1};
  float sum = -1;
  multiplyMatrices(big, 1, 3, ones, 1, &sum);
  EXPECT_EQ(sum, 0.0f);
}

TEST(MultiplyMatrices, ProductPrecisionIsTheEditionsOwn) {
  // x * x = 1 + 2^-11 + 2^-24 exactly. Rounded to single first (default
  // edition) the tail is a tie and goes to even; kept wide (32-bit edition)
  // it survives the addition of -0.5, whose result has room for it.
  const float x = 1.0f + 0x1p-12f;
  const float p[2] = {-0.5f, x};
  const float v[2] = {1.0f, x};
  float r = 0;
  multiplyMatrices(p, 1, 2, v, 1, &r);
  EXPECT_EQ(r, kEdition32 ? 0.5f + 0x1p-11f + 0x1p-24f : 0.5f + 0x1p-11f);
}

TEST(WarpSetup, FactorsAngleAndMatrices) {
  const WarpSetup s = makeWarpSetup(params(2.0f, 4.0f, 16, 1.5f, 0.25f));
  EXPECT_EQ(s.ax, 0.5f);  // 2^(2/2) * 0.25
  EXPECT_EQ(s.ay, 3.0f);  // 2^(2/2) * 1.5
  // The angle uses 3.1415926, not pi: 4 * 3.1415926 / 16 in double, then single.
  EXPECT_EQ(s.theta, static_cast<float>(0.78539815));
  EXPECT_NE(s.theta, static_cast<float>(M_PI / 4));
  const std::vector<float> a(s.a, s.a + 9), b(s.b, s.b + 9);
  EXPECT_EQ(a, (std::vector<float>{0.5f, 0, 0, 0, 3.0f, 0, 0, 0, 0}));
  EXPECT_EQ(b, (std::vector<float>{s.ct, s.st, 0, -s.st, s.ct, 0, 0, 0, 0}));
  EXPECT_EQ(makeWarpSetup(params(1.0f, 0, 16)).ax, static_cast<float>(std::sqrt(2.0)));
}

TEST(WarpSetup, SineIsTheEditionsOwn) {
  // 0.75 steps of 8: the angle is 0x1.2d97c8p-2. Its exact sine is
  // 0x1.294062f9...p-2, 0.49 of a last place above 0x1.294062p-2: the 32-bit
  // edition's double sine rounds to that. The default edition takes the C
  // library's single sine of the single angle, whatever its last bit.
  const WarpSetup s = makeWarpSetup(params(0, 0.75f, 8));
  ASSERT_EQ(s.theta, 0x1.2d97c8p-2f);
  volatile float angle = s.theta;  // computed at run time, as the kernel does
  if (kEdition32) {
    EXPECT_EQ(s.st, 0x1.294062p-2f);
    EXPECT_EQ(s.ct, static_cast<float>(std::cos(static_cast<double>(angle))));
  } else {
    EXPECT_EQ(s.st, std::sin(static_cast<float>(angle)));
    EXPECT_EQ(s.ct, std::cos(static_cast<float>(angle)));
  }
}

TEST(Warp, NoTransformRoundsHalvesUpwardAndWrapsOrientations) {
  const Warped w = warp(params(0, 0, 16), {2.5f, -2.5f, -0.5f, 0.5f, 1.49f, -1.7f},
                        {-2.5f, 2.5f, 0.5f, -0.5f, -1.49f, 1.7f}, {3, 17, -2, 15.5f, 0, 32},
                        {0, 1, 2.5f, -1, 3, 4});
  ASSERT_TRUE(w.report.ok());
  EXPECT_EQ(w.row, (std::vector<float>{3, -2, 0, 1, 1, -2}));
  EXPECT_EQ(w.col, (std::vector<float>{-2, 3, 1, 0, -1, 2}));
  EXPECT_EQ(w.ori, (std::vector<float>{3, 1, 14, 15.5f, 0, 0}));
  EXPECT_EQ(w.scale, (std::vector<float>{0, 1, 2.5f, -1, 3, 4}));
}

TEST(Warp, OrientationWrapsBySixteen) {
  struct Case {
    float rotation, ori, expected;
  };
  const Case cases[] = {
      {0, -1, 15},           {0, 16, 0}, {0, 33, 1},  // 33 needs two subtractions
      {13, 3.5f, 0.5f},                               // 16.5 - 16
      {0, -1e-9f, 0},                                 // 16 + (-1e-9) rounds to 16, which wraps to 0
      {0, -40.25f, 7.75f},                            // three additions
      {0, 1048576.5f, 0.5f},                          // 2^20 + 0.5: 65536 exact subtractions
  };
  for (const Case& c : cases) {
    const Warped w = warp(params(0, c.rotation, 16), {0}, {0}, {c.ori});
    ASSERT_TRUE(w.report.ok());
    EXPECT_EQ(w.ori[0], c.expected) << c.rotation << " + " << c.ori;
  }
  const Warped nan = warp(params(0, 0, 16), {0}, {0}, {std::nanf("")});
  ASSERT_TRUE(nan.report.ok());
  EXPECT_TRUE(std::isnan(nan.ori[0]));
}

TEST(Warp, RightAngleTurnsCounterclockwise) {
  // rotation = numOrient / 2: (row 0, col 1) goes to (row -1, col 0) and
  // (row 1, col 0) to (row 0, col 1).
  const Warped w = warp(params(0, 8, 16), {0, 1, 2, -3}, {1, 0, 3, 0}, {0, 4, 9, 15});
  ASSERT_TRUE(w.report.ok());
  EXPECT_EQ(w.row, (std::vector<float>{-1, 0, -3, 0}));
  EXPECT_EQ(w.col, (std::vector<float>{0, 1, 2, -3}));
  EXPECT_EQ(w.ori, (std::vector<float>{8, 12, 1, 7}));
}

TEST(Warp, FullRotationStepsNegatePositionsAndKeepOrientations) {
  // rotation = numOrient: theta just below pi.
  const Warped w = warp(params(0, 16, 16), {0, 1, -4, 7}, {3, -2, 5, 7}, {0, 3, 15.5f, 8});
  ASSERT_TRUE(w.report.ok());
  EXPECT_EQ(w.row, (std::vector<float>{0, -1, 4, -7}));
  EXPECT_EQ(w.col, (std::vector<float>{-3, 2, -5, -7}));
  EXPECT_EQ(w.ori, (std::vector<float>{0, 3, 15.5f, 8}));
}

TEST(Warp, ScaleShiftTwoDoublesPositionsBeforeTheStretches) {
  const Warped w = warp(params(2, 0, 16, 1.5f, 0.25f), {1, -3, 2}, {4, 2, -6}, {}, {0, 1, 2.5f});
  ASSERT_TRUE(w.report.ok());
  EXPECT_EQ(w.row, (std::vector<float>{3, -9, 6}));  // row * 2 * 1.5
  EXPECT_EQ(w.col, (std::vector<float>{2, 1, -3}));  // col * 2 * 0.25, 1 stays 1 (0.5 + 0.5)
  EXPECT_EQ(w.scale, (std::vector<float>{2, 3, 4.5f}));
}

TEST(Warp, RoundedPositionNearAHalfIsTheEditionsOwn) {
  // scaleShift 1, rotation 2 of 8: ax = ay = sqrt 2 and the angle about
  // pi/4. Element (row -5, col 1.5): u = (1.5 ax, 5 ay) = (0x1.0f876cp+1,
  // 0x1.c48c6p+2), and w[1] = u0 st + u1 ct with st = 0x1.6a09e6p-1, ct =
  // 0x1.6a09e8p-1. Default edition: products 0x1.7ffffep+0 and 0x1.400002p+2
  // in single, w[1] = 0x1.a00002p+2, just above 6.5, so -w[1] + 0.5 is just
  // below -6 and the row is -7. 32-bit edition: the second product stays
  // 0x1.400001674b8p+2, w[1] rounds to 6.5 exactly and the row is -6.
  const WarpSetup s = makeWarpSetup(params(1, 2, 8));
  ASSERT_EQ(s.ct, 0x1.6a09e8p-1f);
  ASSERT_EQ(s.st, 0x1.6a09e6p-1f);
  const Warped w = warp(params(1, 2, 8), {-5}, {1.5f});
  ASSERT_TRUE(w.report.ok());
  EXPECT_EQ(w.row[0], kEdition32 ? -6.0f : -7.0f);
  EXPECT_EQ(w.col[0], -3.0f);  // w[0] = -3.5 in both
}

TEST(WrapOrientation, StopsWhereAStepCannotChangeTheValue) {
  struct Case {
    float o;
    bool ends;
    float after;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1e30f, false, 1e30f},
      {-1e30f, false, -1e30f},
      {inf, false, inf},
      {-inf, false, -inf},
      // 2^28 + 96 - 16 is a tie that goes to the even 2^28 + 64; from there
      // 2^28 + 48 ties back to 2^28 + 64: stuck after one step.
      {0x1p28f + 96.0f, false, 0x1p28f + 64.0f},
      {0x1p24f + 2.0f, true, 2.0f},
  };
  for (const Case& c : cases) {
    float o = c.o;
    EXPECT_EQ(wrapOrientation(o, 16.0f), c.ends) << c.o;
    EXPECT_EQ(o, c.after) << c.o;
  }
}

// The wrap against one addition at a time, bit for bit (the value, and
// whether it ended), on values whose step-by-step form stays affordable:
// random values from tiny to 2^25 times numOrient on either side, and the
// hard places: ties to even, binade edges, runs near the precision limit.
TEST(WrapOrientation, JumpsGiveTheStepByStepResult) {
  std::mt19937 random(11);
  std::vector<std::pair<float, float>> cases;  // (o, numOrient)
  const float numOrients[] = {1,  2,  3,  5,   6,    7,     8,       12,     16,
                              17, 48, 96, 100, 1000, 65535, 0x1p24f, 0x1p31f};
  for (int n = 0; n < 20000; ++n) {
    const float numOrient = numOrients[random() % std::size(numOrients)];
    // |o| / numOrient log-uniform up to 2^14, a fraction of the cases up to 2^25.
    const double top = n % 200 == 0 ? 25.0 : 14.0;
    const double ratio = std::exp2(std::uniform_real_distribution<double>(-30.0, top)(random));
    const float o = static_cast<float>((random() % 2 ? -1.0 : 1.0) * ratio * numOrient);
    cases.emplace_back(o, numOrient);
    cases.emplace_back(std::nextafter(o, 0.0f), numOrient);
  }
  for (int e = 20; e <= 30; ++e) {
    for (const float numOrient : {16.0f, 24.0f, 48.0f, 96.0f, 80.0f, 3.0f}) {
      const float edge = std::ldexp(1.0f, e);
      for (const float o : {edge, -edge, std::nextafter(edge, 0.0f), -std::nextafter(edge, 0.0f),
                            edge + numOrient, -edge - numOrient, edge * 1.5f, -edge * 1.5f}) {
        if (std::fabs(o) / numOrient < 0x1p25f) cases.emplace_back(o, numOrient);
      }
    }
  }
  cases.emplace_back(-1e9f, 64.0f);  // 2^24-odd exact additions
  cases.emplace_back(-1e9f, 48.0f);  // rounded additions, each the same
  cases.emplace_back(-1e9f, 96.0f);  // a tie: 1.5 grid steps, then 2 each
  cases.emplace_back(-1e9f, 32.0f);  // half a grid step: stuck at once
  cases.emplace_back(1e9f, 80.0f);
  cases.emplace_back(-std::numeric_limits<float>::denorm_min(), 16.0f);
  cases.emplace_back(-0.0f, 16.0f);
  cases.emplace_back(16.0f, 16.0f);
  cases.emplace_back(std::numeric_limits<float>::quiet_NaN(), 16.0f);
  for (const auto& [start, numOrient] : cases) {
    float fast = start, stepwise = start;
    const bool fastEnds = wrapOrientation(fast, numOrient);
    const bool stepwiseEnds = wrapOrientationStepwise(stepwise, numOrient);
    ASSERT_EQ(fastEnds, stepwiseEnds) << start << " numOrient " << numOrient;
    ASSERT_EQ(std::memcmp(&fast, &stepwise, sizeof(float)), 0)
        << start << " numOrient " << numOrient << ": " << fast << " vs " << stepwise;
  }
}

TEST(WrapOrientation, ValuesFarFromTheRangeWrapInBoundedTime) {
  // Up to 2^24 additions each, step by step; the jumps take a few per binade.
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < 1000; ++n) {
    float o = -1e9f - 64.0f * static_cast<float>(n);
    ASSERT_TRUE(wrapOrientation(o, 64.0f));
    ASSERT_TRUE(o >= 0.0f && o < 64.0f);
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

TEST(Warp, StuckOrientationIsReportedWithItsElement) {
  const Warped w = warp(params(0, 1, 16), {0, 0, 0}, {0, 0, 0}, {2, 1e30f, 3});
  ASSERT_FALSE(w.report.ok());
  EXPECT_EQ(w.report.stuckElement, 1);
  EXPECT_EQ(w.report.stuckOrientation, 1e30f);
  EXPECT_EQ(w.ori[0], 3.0f);
}

TEST(Warp, NoElementsTouchesNothing) {
  const Warped w = warp(params(0, 3, 16), {}, {});
  EXPECT_TRUE(w.report.ok());
  EXPECT_TRUE(w.row.empty());
}

}  // namespace
}  // namespace vx::warp
