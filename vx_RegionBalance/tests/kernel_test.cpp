#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx/edition.hpp"
#include "vx_RegionBalance/kernel.hpp"

namespace vx::balance {
namespace {

using Values = std::vector<float>;

MapSet viewsOf(std::vector<Values>& maps, int h, int w) {
  MapSet set;
  for (auto& m : maps) set.emplace_back(m.data(), h, w);
  return set;
}

bool sameBits(const Values& a, const Values& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

Values smallIntegers(int n, std::uint32_t seed, int high) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(0, high);
  Values v(static_cast<std::size_t>(n));
  for (float& x : v) x = static_cast<float>(d(gen));
  return v;
}

// The rule by direct window sums, for maps of small integers: every sum is
// exact, so both editions must give exactly this. Returns the divisor of
// every position; `mean` receives the local means.
struct Expected {
  Values divisor;
  Values mean;
};
Expected byWindows(const std::vector<Values>& maps, int h, int w, int margin, int hr, int hc,
                   double floorRatio) {
  const int rowFirst = margin + hr, rowEnd = h - margin - hr;
  const int colFirst = margin + hc, colEnd = w - margin - hc;
  Expected e{Values(static_cast<std::size_t>(h * w)), Values(static_cast<std::size_t>(h * w))};
  float maxMean = -1e10f;
  for (int q = colFirst; q < colEnd; ++q)
    for (int r = rowFirst; r < rowEnd; ++r) {
      double s = 0;
      for (const auto& m : maps)
        for (int qq = q - hc; qq <= q + hc; ++qq)
          for (int rr = r - hr; rr <= r + hr; ++rr) s += vx::at(m, rr + qq * h);
      const float mean = static_cast<float>(s / (2 * hr + 1) / (2 * hc + 1) / maps.size());
      vx::at(e.mean, r + q * h) = mean;
      maxMean = std::max(maxMean, mean);
    }
  const double floorValue = static_cast<double>(maxMean) * floorRatio;
  for (int q = 0; q < w; ++q)
    for (int r = 0; r < h; ++r) {
      const int rc = std::clamp(r, rowFirst, rowEnd - 1), qc = std::clamp(q, colFirst, colEnd - 1);
      const float mean = vx::at(e.mean, rc + qc * h);
      vx::at(e.mean, r + q * h) = mean;
      vx::at(e.divisor, r + q * h) =
          static_cast<double>(mean) > floorValue ? mean : static_cast<float>(floorValue);
    }
  return e;
}

TEST(DivideByLocalMean, MatchesDirectWindowSumsOnIntegerMaps) {
  struct Case {
    int h, w, numMaps, margin, hr, hc;
    double floorRatio;
  };
  const std::vector<Case> cases = {
      {10, 8, 1, 1, 1, 1, 0.0},  // the 10 x 8 example
      {6, 5, 1, 1, 0, 0, 0.5},   // own value as mean; floor on the small ones
      {9, 11, 3, 2, 1, 2, 0.3}, {12, 7, 2, 1, 3, 0, 0.8},
      {7, 6, 2, 0, 1, 2, 0.0},  // margin 0: the window reaches row and column 0
      {5, 5, 1, 0, 0, 0, 0.0},  // margin 0, the whole map is interior
      {8, 9, 4, 1, 1, 1, 1.0},  // floor ratio 1: one constant divisor
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    std::vector<Values> maps;
    for (int k = 0; k < c.numMaps; ++k) maps.push_back(smallIntegers(c.h * c.w, seed++, 9));
    for (auto& m : maps) m[0] += 1.0f;  // no all-zero window at the corner
    const std::vector<Values> before = maps;
    const Expected e = byWindows(before, c.h, c.w, c.margin, c.hr, c.hc, c.floorRatio);
    divideByLocalMean(viewsOf(maps, c.h, c.w), c.numMaps, c.h, c.w, c.margin, c.hr, c.hc,
                      c.floorRatio, machineSettings());
    // Bit for bit: an all-zero window gives 0 / 0, NaN in both.
    for (int k = 0; k < c.numMaps; ++k) {
      Values expected(before[k].size());
      for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = before[k][i] / e.divisor[i];
      ASSERT_TRUE(sameBits(maps[k], expected)) << "case " << c.h << "x" << c.w << " map " << k;
    }
  }
}

TEST(DivideByLocalMean, TenByEightBorrowsTheNearestInteriorMean) {
  // Interior rows 2..7, columns 2..5.
  std::vector<Values> maps = {smallIntegers(80, 42, 9)};
  for (float& v : maps[0]) v += 1.0f;
  const Values before = maps[0];
  const Expected e = byWindows(maps, 10, 8, 1, 1, 1, 0.0);
  divideByLocalMean(viewsOf(maps, 10, 8), 1, 10, 8, 1, 1, 1, 0.0, machineSettings());
  const auto at = [](int r, int q) { return static_cast<std::size_t>(r + q * 10); };
  EXPECT_EQ(maps[0][at(0, 7)], before[at(0, 7)] / e.mean[at(2, 5)]);
  EXPECT_EQ(maps[0][at(4, 0)], before[at(4, 0)] / e.mean[at(4, 2)]);
  EXPECT_EQ(maps[0][at(9, 0)], before[at(9, 0)] / e.mean[at(7, 2)]);
  // The interior mean over rows 3..5, columns 3..5 at (4, 4).
  double s = 0;
  for (int q = 3; q <= 5; ++q)
    for (int r = 3; r <= 5; ++r) s += before[at(r, q)];
  EXPECT_EQ(maps[0][at(4, 4)], before[at(4, 4)] / static_cast<float>(s / 3 / 3));
}

TEST(DivideByLocalMean, OwnValueMeansGiveOneAboveTheFloor) {
  // h = w = 0, margin 1: interior elements above floorRatio * maxMean become 1.
  std::vector<Values> maps = {{1, 2, 3, 4, 5, 8, 1, 6, 7, 2, 9, 3, 4, 4, 4, 4}};
  const Values before = maps[0];
  divideByLocalMean(viewsOf(maps, 4, 4), 1, 4, 4, 1, 0, 0, 0.5, machineSettings());
  // Interior (1..2, 1..2) holds 8, 1, 2, 9; maxMean 9, floor 4.5.
  const auto at = [](int r, int q) { return static_cast<std::size_t>(r + q * 4); };
  EXPECT_EQ(maps[0][at(1, 1)], 1.0f);
  EXPECT_EQ(maps[0][at(2, 2)], 1.0f);
  EXPECT_EQ(maps[0][at(2, 1)], 1.0f / 4.5f);
  EXPECT_EQ(maps[0][at(1, 2)], 2.0f / 4.5f);
  EXPECT_EQ(maps[0][at(0, 0)], before[at(0, 0)] / 8.0f);  // corner takes (1, 1)
  EXPECT_EQ(maps[0][at(3, 3)], before[at(3, 3)] / 9.0f);  // corner takes (2, 2)
  EXPECT_EQ(maps[0][at(0, 2)], before[at(0, 2)] / 4.5f);  // takes (1, 2): 2, floored
}

TEST(DivideByLocalMean, FloorRatioAtOrAboveOneDividesByOneConstant) {
  for (double ratio : {1.0, 2.5}) {
    std::vector<Values> maps = {smallIntegers(42, 5, 20), smallIntegers(42, 6, 20)};
    for (auto& m : maps)
      for (float& v : m) v += 1.0f;
    const std::vector<Values> before = maps;
    float maxMean = -1e10f;
    for (float m : byWindows(before, 7, 6, 1, 1, 1, 0.0).mean) maxMean = std::max(maxMean, m);
    const float c = static_cast<float>(static_cast<double>(maxMean) * ratio);
    divideByLocalMean(viewsOf(maps, 7, 6), 2, 7, 6, 1, 1, 1, ratio, machineSettings());
    for (int k = 0; k < 2; ++k)
      for (std::size_t i = 0; i < maps[k].size(); ++i) ASSERT_EQ(maps[k][i], before[k][i] / c);
  }
}

TEST(DivideByLocalMean, EmptyInteriorLeavesTheMapsUnchanged) {
  struct Case {
    int h, w, margin, hr, hc;
  };
  const int big = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {{6, 9, 1, 2, 1},  // rows: 6 <= 2 * (1 + 2)
                                   {9, 4, 1, 0, 1},  // columns: 4 <= 2 * (1 + 1)
                                   {5, 5, big, 0, 0},
                                   {5, 5, 1, big, big},
                                   {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    std::vector<Values> maps = {smallIntegers(c.h * c.w, 3, 5)};
    const Values before = maps[0];
    divideByLocalMean(viewsOf(maps, c.h, c.w), 1, c.h, c.w, c.margin, c.hr, c.hc, 0.1,
                      machineSettings());
    EXPECT_TRUE(sameBits(maps[0], before)) << c.h << " x " << c.w;
  }
}

TEST(DivideByLocalMean, ZeroMapsBecomeNaN) {
  std::vector<Values> maps = {Values(30, 0.0f), Values(30, 0.0f)};
  divideByLocalMean(viewsOf(maps, 6, 5), 2, 6, 5, 1, 1, 0, 0.2, machineSettings());
  for (const auto& m : maps)
    for (float v : m) EXPECT_TRUE(std::isnan(v));
}

TEST(DivideByLocalMean, RepeatedMapsEnterTheSumAndAreDividedOncePerCell) {
  // Maps {A, B, A}: the sum is 2A + B, and A's data is divided twice.
  std::vector<Values> data = {smallIntegers(48, 8, 9), smallIntegers(48, 9, 9)};
  for (auto& m : data) m[0] += 1.0f;
  const std::vector<Values> before = data;
  const Expected e = byWindows({before[0], before[1], before[0]}, 8, 6, 1, 1, 1, 0.1);
  MapSet set = {FloatMap(data[0].data(), 8, 6), FloatMap(data[1].data(), 8, 6),
                FloatMap(data[0].data(), 8, 6)};
  divideByLocalMean(set, 3, 8, 6, 1, 1, 1, 0.1, machineSettings());
  for (std::size_t i = 0; i < 48; ++i) {
    ASSERT_EQ(data[0][i], (before[0][i] / e.divisor[i]) / e.divisor[i]);
    ASSERT_EQ(data[1][i], before[1][i] / e.divisor[i]);
  }
}

TEST(DivideByLocalMean, OnlyTheFirstNumMapsAreUsed) {
  std::vector<Values> maps = {smallIntegers(25, 1, 9), smallIntegers(25, 2, 9)};
  maps[0][0] += 1.0f;
  const Values untouched = maps[1];
  const Expected e = byWindows({maps[0]}, 5, 5, 1, 0, 1, 0.0);
  const Values before = maps[0];
  divideByLocalMean(viewsOf(maps, 5, 5), 1, 5, 5, 1, 0, 1, 0.0, machineSettings());
  EXPECT_TRUE(sameBits(maps[1], untouched));
  for (std::size_t i = 0; i < 25; ++i) ASSERT_EQ(maps[0][i], before[i] / e.divisor[i]);
}

// Maps of a 3 x 3 with interior (1, 1) only (margin 1, half-sizes 0): the
// local mean comes from I(0,0), I(1,0), I(0,1) and I(1,1) alone, written out
// here for each edition.
struct EditionCase {
  float s00, s10, s01, s11;
  int numMaps;  // map 0 holds the values, the others are zero
};
float meanOf(const EditionCase& c, bool edition32) {
  const float i00 = c.s00, i10 = c.s10 + i00, i01 = c.s01 + i00;
  if (!edition32) {
    const float i11 = ((i01 + i10) - i00) + c.s11;
    const float sum = ((i11 - i01) - i10) + i00;
    return static_cast<float>(static_cast<double>(sum) / 1.0 / 1.0 / c.numMaps);
  }
  const float i11 = static_cast<float>(((static_cast<double>(i01) + i10) - i00) + c.s11);
  const double sum = ((static_cast<double>(i11) - i01) - i10) + i00;
  return static_cast<float>(sum / 1.0 / 1.0 / c.numMaps);
}

TEST(DivideByLocalMean, EachEditionFollowsItsOwnRoundingWhereTheyDifferInTheLastBit) {
  const std::vector<EditionCase> cases = {
      // The window sum alone rounds differently.
      {0x1.39999ap-10f, 0x1.866666p-4f, 0x1.e66666p-4f, 0x1.4cccccp+2f, 1},
      // The integral update alone rounds differently.
      {0x1.99999ap-8f, 0x1.59999ap+14f, 0x1.d9999ap+1f, 0x1.1cccccp+15f, 1},
      // Same integral, same single window sum: only carrying the sum into
      // the division by the map count in double differs.
      {0x1.19999ap-11f, 0x1.166666p+15f, 0x1.0cccccp-5f, 0x1.233334p+15f, 3},
  };
  for (const EditionCase& c : cases) {
    const float mean64 = meanOf(c, false), mean32 = meanOf(c, true);
    ASSERT_EQ(std::nextafter(mean64, mean32), mean32) << "not one unit apart";
    const float mean = kEdition32 ? mean32 : mean64;
    std::vector<Values> maps(static_cast<std::size_t>(c.numMaps), Values(9, 0.0f));
    maps[0] = {c.s00, c.s10, 1.0f, c.s01, c.s11, 1.0f, 1.0f, 1.0f, 1.0f};
    const Values before = maps[0];
    divideByLocalMean(viewsOf(maps, 3, 3), c.numMaps, 3, 3, 1, 0, 0, 0.0, machineSettings());
    for (std::size_t i = 0; i < 9; ++i) ASSERT_EQ(maps[0][i], before[i] / mean) << "element " << i;
    EXPECT_NE(before[2] / mean64, before[2] / mean32);  // the elements holding 1 tell them apart
  }
}

// Against the reference under every thread count and instruction set: maps
// off the vector widths, repeated cells, and maps large enough to be split
// among workers; values of mixed signs and one NaN.
TEST(DivideByLocalMean, FastFormMatchesTheReferenceBitForBit) {
  struct Case {
    int h, w, numMaps, margin, hr, hc;
    double floorRatio;
    bool repeat;
  };
  const std::vector<Case> cases = {
      {33, 29, 4, 1, 2, 3, 0.2, false},  {16, 40, 3, 0, 1, 1, 0.0, false},
      {20, 17, 2, 3, 0, 5, 0.9, true},   {64, 64, 16, 3, 5, 5, 0.1, false},
      {7, 50, 1, 0, 3, 0, 1.5, false},   {9, 9, 5, 2, 1, 1, -0.5, true},
      {301, 263, 5, 3, 5, 5, 0.1, true}, {45, 2000, 3, 0, 2, 7, 0.3, false},
  };
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-0.5f, 4.0f);
  for (const Case& c : cases) {
    std::vector<Values> original(static_cast<std::size_t>(c.numMaps),
                                 Values(static_cast<std::size_t>(c.h * c.w)));
    for (auto& m : original)
      for (float& v : m) v = u(gen) * u(gen) * 1000.0f;
    original[0][5] = std::numeric_limits<float>::quiet_NaN();
    const auto setOf = [&](std::vector<Values>& maps) {
      MapSet set = viewsOf(maps, c.h, c.w);
      if (c.repeat) set[1] = set[0];  // a repeated cell
      return set;
    };
    std::vector<Values> ref = original;
    divideByLocalMeanReference(setOf(ref), c.numMaps, c.h, c.w, c.margin, c.hr, c.hc, c.floorRatio);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      std::vector<Values> fast = original;
      divideByLocalMean(setOf(fast), c.numMaps, c.h, c.w, c.margin, c.hr, c.hc, c.floorRatio, run);
      for (int k = 0; k < c.numMaps; ++k) {
        ASSERT_TRUE(sameBits(fast[k], ref[k]))
            << setting << ", case " << c.h << "x" << c.w << " map " << k;
        // The data of a repeated cell's own map is not among the maps.
        if (!(c.repeat && k == 1)) {
          ASSERT_FALSE(sameBits(fast[k], original[k])) << setting;
        }
      }
    });
  }
}

// When the largest local mean is zero, its sign is that of the first zero
// mean in memory order (column by column), whichever thread finds it; the
// divisors are then that zero, and a negative element over +0 becomes -inf.
// A sum of one tiniest negative value over four maps rounds to a mean of -0.
TEST(DivideByLocalMean, ALargestMeanOfZeroKeepsTheSignOfTheFirstInMemoryOrder) {
  const int h = 150, w = 1000, numMaps = 4;
  const float tiniest = std::numeric_limits<float>::denorm_min();
  std::vector<Values> original(
      numMaps, Values(static_cast<std::size_t>(h * w), -tiniest));  // means -tiniest
  const auto setMean = [&](int r, int q, int negatives) {
    for (int k = 0; k < numMaps; ++k)
      original[k][static_cast<std::size_t>(r + q * h)] = k < negatives ? -tiniest : 0.0f;
  };
  setMean(h - 3, 1, 0);  // +0: the first zero column by column
  setMean(h - 2, 1, 1);  // -0 later in the same column
  setMean(1, 2, 1);      // -0: the first zero row by row
  setMean(1, w / 2, 1);  // -0 in later columns, at the start of each
  setMean(1, w - 2, 1);
  vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
    std::vector<Values> maps = original;
    divideByLocalMean(viewsOf(maps, h, w), numMaps, h, w, 1, 0, 0, 0.5, run);
    for (std::size_t i = 0; i < maps[0].size(); ++i) {
      if (original[0][i] == 0.0f) continue;
      ASSERT_EQ(maps[0][i], -std::numeric_limits<float>::infinity())
          << setting << ", element " << i;
    }
  });
}

}  // namespace
}  // namespace vx::balance
