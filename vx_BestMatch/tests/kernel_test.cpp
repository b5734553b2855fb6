#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx_BestMatch/kernel.hpp"

namespace vx::max2 {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> axisOf(const RelativeShifts& s) {
  return std::vector<float>(s.rowShift.begin(), s.rowShift.begin() + s.shiftsPerAxis);
}

// A family of templates with their maps, lists and sizes, run through the kernel.
struct Family {
  std::int32_t height = 0, width = 0;
  std::vector<std::vector<float>> values;
  std::vector<std::vector<std::int32_t>> lists;
  std::vector<std::int32_t> sizes;

  Family(std::int32_t h, std::int32_t w, std::vector<std::vector<float>> v,
         std::vector<std::int32_t> s, std::vector<std::vector<std::int32_t>> l = {})
      : height(h), width(w), values(std::move(v)), lists(std::move(l)), sizes(std::move(s)) {
    lists.resize(values.size());
  }

  BestMatchResult run(float shiftRange, std::int32_t subsample,
                      std::vector<Max2Detection>& out) const {
    ConstMapSet maps;
    std::vector<NeighbourList> neighbours;
    for (std::size_t t = 0; t < values.size(); ++t) {
      maps.emplace_back(values[t].data(), height, width);
      neighbours.push_back({lists[t].data(), static_cast<std::int32_t>(lists[t].size())});
    }
    return findBestMatches(maps, height, width, neighbours,
                           buildRelativeShifts(shiftRange, sizes[0]), sizes.data(), subsample, out,
                           machineSettings());
  }
};

using Det = std::tuple<int, int, int, int>;
std::vector<Det> tuples(const std::vector<Max2Detection>& ds) {
  std::vector<Det> out;
  for (const auto& d : ds) out.emplace_back(d.row, d.col, d.templ, d.score);
  return out;
}

TEST(BestMatchShifts, RangePointOneSizeTwentyGivesFiveValuesWithExactZero) {
  const RelativeShifts s = buildRelativeShifts(0.1f, 20);
  EXPECT_EQ(s.shiftStep, 0.05f);
  EXPECT_EQ(axisOf(s), (std::vector<float>{-0.1f, -0.05f, 0.0f, 0.05f, 0.1f}));
  ASSERT_EQ(s.shiftCount(), 25);
  // Row shift varies fastest.
  EXPECT_EQ(s.rowShift[1], -0.05f);
  EXPECT_EQ(s.colShift[1], -0.1f);
  EXPECT_EQ(s.rowShift[5], -0.1f);
  EXPECT_EQ(s.colShift[5], -0.05f);
  EXPECT_EQ(s.rowShift[12], 0.0f);
  EXPECT_EQ(s.colShift[12], 0.0f);
}

TEST(BestMatchShifts, AccumulatedAxisOfRangePointThreeSizeTenMissesZero) {
  const RelativeShifts s = buildRelativeShifts(0.3f, 10);
  const std::vector<float> axis = axisOf(s);
  ASSERT_EQ(axis.size(), 7u);
  EXPECT_EQ(s.shiftCount(), 49);
  EXPECT_EQ(axis[0], -0.3f);
  EXPECT_EQ(axis[3], -0x1p-26f);  // -1.4901161e-8, not 0
  for (std::size_t k = 1; k < axis.size(); ++k) EXPECT_EQ(axis[k], axis[k - 1] + 0.1f);
  EXPECT_LE(axis.back(), 0.3f);
}

TEST(BestMatchShifts, ZeroAndNegativeRanges) {
  const RelativeShifts zero = buildRelativeShifts(0.0f, 7);
  EXPECT_EQ(zero.rowShift, std::vector<float>{0.0f});
  EXPECT_EQ(zero.colShift, std::vector<float>{0.0f});
  EXPECT_EQ(buildRelativeShifts(-0.1f, 20).shiftCount(), 0);
  EXPECT_EQ(buildRelativeShifts(kNaN, 20).shiftCount(), 0);
}

TEST(BestMatchShifts, CountStopsJustPastItsLimit) {
  EXPECT_EQ(countAxisShifts(0.3f, 10, 100), 7);
  EXPECT_EQ(countAxisShifts(-1.0f, 10, 100), 0);
  // An axis far too long to build (it would never end: v + 1 == v past 2^24).
  EXPECT_EQ(countAxisShifts(1e9f, 1, 1000), 1001);
}

TEST(BestMatch, SizeSetsTheReachOfTheWindow) {
  // Peaks around anchor row 4; template size 20 reaches +-2 cells, size 40
  // +-4 in steps of 2. Upward the reach falls one cell short where the sum
  // nearly cancels: single(-0.1) * 40 is -4.0000000596 in double, and at
  // anchor row 4 the sum -5.96e-8 is a single of its own that floors to -1.
  const std::int32_t h = 13;
  for (const auto& [size, peakRow, reached] : {std::tuple{20, 6, true},
                                               {20, 7, false},
                                               {20, 2, true},
                                               {40, 8, true},
                                               {40, 7, false},
                                               {40, 1, false},
                                               {40, 2, true},
                                               {40, 0, false}}) {
    std::vector<float> map(h, 0.0f);
    at(map, peakRow) = 5.0f;
    std::vector<Max2Detection> ds;
    // Template 1 carries the size under test; template 0 only sets the step.
    const Family g(h, 1, {map, map}, {20, size});
    const BestMatchResult r = g.run(0.1f, 1, ds);
    EXPECT_EQ(r.max2Maps[1](4, 0) == 5.0f, reached) << "size " << size << " peak row " << peakRow;
  }
}

TEST(BestMatch, ZeroRangeSamplesTheMapAndReportsEveryAnchor) {
  // 5 x 4 map, subsample 2: anchors at rows 0 and 2, columns 0 and 2.
  std::vector<float> map(20);
  for (int k = 0; k < 20; ++k) at(map, k) = static_cast<float>(k) - 7.7f;
  const Family f(5, 4, {map}, {9});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.0f, 2, ds);
  ASSERT_EQ(r.max2Height, 2);
  ASSERT_EQ(r.max2Width, 2);
  EXPECT_EQ(r.max2Maps[0].values(), (std::vector<float>{map[0], map[2], map[10], map[12]}));
  EXPECT_EQ(r.argShift[0].values(), (std::vector<std::int32_t>{0, 0, 0, 0}));
  // Scores -7.7 -> -7, -5.7 -> -5, 2.3 -> 2, 4.3 -> 4.
  EXPECT_EQ(tuples(ds),
            (std::vector<Det>{{0, 0, 0, -7}, {2, 0, 0, -5}, {0, 2, 0, 2}, {2, 2, 0, 4}}));
}

TEST(BestMatch, TiesGoToTheEarlierShift) {
  // A constant map: inside the map every shift reads the same value, so the
  // first shift that lands inside wins.
  const Family f(9, 9, {std::vector<float>(81, 1.0f)}, {20});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.1f, 1, ds);
  EXPECT_EQ(r.argShift[0](4, 4), 0);   // (-2, -2) already inside
  EXPECT_EQ(r.argShift[0](0, 0), 12);  // (0, 0) is the first inside
  EXPECT_EQ(r.argShift[0](2, 0), 11);  // row -1, column 0
  EXPECT_EQ(r.argShift[0](0, 2), 7);   // row 0, column -1
  // One cell from the edge the shift of one cell up reads outside:
  // single(-0.05) * 20 + 1 is -1.49e-8, which floors to -1.
  EXPECT_EQ(r.argShift[0](1, 0), 12);
  EXPECT_EQ(r.argShift[0](0, 1), 12);
  // So the anchors in the corner's 2 x 2 block win without moving.
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}));
}

TEST(BestMatch, ShiftNearZeroReadsTheAnchorButIsNoDetection) {
  // shiftRange 0.3, size 10: the middle shift (-1.49e-8) reads row -1 at
  // anchor row 0 but the anchor's own row at anchor row 5, and its
  // floor(-1.49e-7) = -1 fails the detection test.
  std::vector<float> map(121, 1.0f);
  map[5 + 5 * 11] = 9.0f;
  const Family f(11, 11, {map}, {10});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.3f, 5, ds);
  EXPECT_EQ(r.max2Maps[0](1, 1), 9.0f);
  EXPECT_EQ(r.argShift[0](1, 1), 3 * 7 + 3);
  for (const Det& d : tuples(ds)) EXPECT_NE(std::get<3>(d), 9);
  // At anchor (0, 0) the first inside shift on each axis is 0.0999999866
  // (floor of 0.99999987 is 0): that one passes.
  EXPECT_EQ(r.argShift[0](0, 0), 4 * 7 + 4);
  ASSERT_FALSE(ds.empty());
  EXPECT_EQ(tuples(ds)[0], (Det{0, 0, 0, 1}));
}

TEST(BestMatch, SubCellShiftsBelongToTheAnchorsOwnCell) {
  // Template 1 has size 2 with step 1/20: offsets -0.2 and -0.1 of a cell
  // floor to the cell above (or left), 0, 0.1 and 0.2 to the anchor's own
  // cell. Values fall with the linear index, so the cell up-left of an
  // anchor wins wherever it lies inside, and that is no detection; only
  // the corner anchor wins with its own cell. Template 0 (size 20, +-2
  // cells) wins only at the corner; from anchor (1, 1), cell (2, 2), its
  // two-cell shift up-left reads -2.98e-8, which floors to row and column -1,
  // so it reaches no further than cell (1, 1).
  std::vector<float> map(16);
  for (int k = 0; k < 16; ++k) at(map, k) = 20.0f - static_cast<float>(k);
  const Family f(4, 4, {map, map}, {20, 2});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.1f, 2, ds);
  // Anchor (1, 1) stands for cell (2, 2); template 1 takes cell (1, 1).
  EXPECT_EQ(r.max2Maps[1](1, 1), map[1 + 1 * 4]);
  EXPECT_EQ(r.argShift[1](1, 1), 0);
  EXPECT_EQ(r.argShift[1](1, 0), 2 * 5 + 0);  // row -1 of a cell, column 0
  EXPECT_EQ(r.argShift[1](0, 1), 0 * 5 + 2);
  EXPECT_EQ(r.max2Maps[0](1, 1), map[1 + 1 * 4]);
  EXPECT_EQ(r.max2Maps[0](0, 1), map[0 + 1 * 4]);  // likewise column -1 from cell (0, 2)
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 20}, {0, 0, 1, 20}}));
}

TEST(BestMatch, NeighbourMergesInPlaceAndInOrder) {
  struct Case {
    std::vector<float> values;  // phase-1 value of each template at a 1 x 1 map
    std::vector<std::vector<std::int32_t>> lists;
    std::vector<float> max2;  // after the merge
    std::vector<std::int32_t> argTemplate;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {{0}, {}, {}}, {1, 2, 3}, {0, 1, 2}},       // only itself: unchanged
      {{1, 2, 3}, {{1}, {0}, {}}, {2, 2, 3}, {1, 1, 2}},      // 0 takes 1's value; 1 keeps its own
      {{1, 2, 3}, {{2}, {0}, {}}, {3, 3, 3}, {2, 2, 2}},      // 1 sees 0 after 0's own merge
      {{1, 2, 3}, {{1}, {2}, {}}, {2, 3, 3}, {1, 2, 2}},      // 0 sees 1 before 1's merge
      {{1, 2, 3}, {{1, 2}, {}, {0}}, {3, 2, 3}, {2, 1, 2}},   // list order
      {{2, 2, 1}, {{1}, {0}, {0, 1}}, {2, 2, 2}, {0, 1, 0}},  // equal values are not taken over
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> maps;
    for (float v : c.values) maps.push_back({v});
    const Family f(1, 1, maps, {20, 20, 20}, c.lists);
    std::vector<Max2Detection> ds;
    const BestMatchResult r = f.run(0.0f, 1, ds);
    for (std::size_t t = 0; t < 3; ++t) {
      EXPECT_EQ(r.max2Maps[t][0], c.max2[t]) << "template " << t;
      EXPECT_EQ(r.argTemplate[t][0], c.argTemplate[t]) << "template " << t;
    }
    // A template reports only where it won itself.
    std::vector<int> reported;
    for (const Det& d : tuples(ds)) reported.push_back(std::get<2>(d));
    std::vector<int> expected;
    for (int t = 0; t < 3; ++t)
      if (at(c.argTemplate, t) == t) expected.push_back(t);
    EXPECT_EQ(reported, expected);
  }
}

TEST(BestMatch, MergeCopiesTheNeighboursWinningShift) {
  // Template 1 wins at anchor 0 through shift (row +1); template 0 takes
  // the value with that shift and template 1's index, and reports nothing there.
  const Family f(3, 1, {{0.0f, 0.0f, 0.0f}, {0.0f, 7.0f, 0.0f}}, {10, 10}, {{1}, {0}});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.1f, 1, ds);  // step 0.1: shifts -1, 0, +1 cells
  EXPECT_EQ(r.max2Maps[0][0], 7.0f);
  EXPECT_EQ(r.argTemplate[0][0], 1);
  EXPECT_EQ(r.argShift[0][0], r.argShift[1][0]);
  EXPECT_EQ(r.argShift[1][0], 3 + 2);  // row +1, column 0
  for (const Det& d : tuples(ds)) EXPECT_FALSE(std::get<0>(d) == 0 && std::get<2>(d) == 0);
}

TEST(BestMatch, ArgMapsCarryOverFromTheLastImprovingAnchorAcrossTemplates) {
  // NaN never wins. Template 0: NaN at its first anchor, so the defined
  // start (shift 0, template 0) holds there. Template 0's last anchor
  // improves with template 0; template 1's first anchor is NaN and carries
  // template 0's index.
  const Family f(3, 1, {{kNaN, 2.0f, 4.0f}, {kNaN, 1.0f, kNaN}}, {20, 20});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.0f, 1, ds);
  EXPECT_EQ(r.max2Maps[0][0], kNoMatch);
  EXPECT_EQ(r.argTemplate[0].values(), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(r.argTemplate[1].values(), (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_EQ(r.max2Maps[1][2], kNoMatch);
  // The -1e10 anchors that still name their own template are detections
  // whose score saturates to the 32-bit minimum.
  EXPECT_EQ(tuples(ds),
            (std::vector<Det>{
                {0, 0, 0, kIntMin}, {1, 0, 0, 2}, {2, 0, 0, 4}, {1, 0, 1, 1}, {2, 0, 1, kIntMin}}));
}

TEST(BestMatch, AllNaNFamilyKeepsEachTemplatesOwnIndex) {
  const Family f(2, 1, {{kNaN, kNaN}, {kNaN, kNaN}}, {20, 20});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.1f, 1, ds);
  EXPECT_EQ(r.argTemplate[1].values(), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(r.argShift[1].values(), (std::vector<std::int32_t>{0, 0}));
  EXPECT_TRUE(ds.empty());  // shift 0 is (-2, -2) cells: no detection
}

TEST(BestMatch, NegativeRangeReportsNothing) {
  const Family f(4, 4, {std::vector<float>(16, 3.0f)}, {20});
  std::vector<Max2Detection> ds = {{1, 2, 3, 4}};
  const BestMatchResult r = f.run(-0.5f, 1, ds);
  EXPECT_EQ(r.max2Maps[0].values(), std::vector<float>(16, kNoMatch));
  EXPECT_TRUE(ds.empty());
}

TEST(BestMatch, ListHoldsOnlyThisCallsDetections) {
  std::vector<Max2Detection> ds;
  Family(2, 2, {{1, 2, 3, 4}}, {20}).run(0.0f, 1, ds);
  ASSERT_EQ(ds.size(), 4u);
  Family(1, 1, {{5}}, {20}).run(0.0f, 1, ds);
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 5}}));
}

TEST(BestMatch, ScoreTruncatesTowardZeroAndSaturates) {
  const std::vector<std::pair<float, std::int32_t>> cases = {
      {3.9f, 3},
      {-2.7f, -2},
      {-0.5f, 0},
      {kNoMatch, kIntMin},
      {3e9f, kIntMax},
      {-std::numeric_limits<float>::infinity(), kIntMin},
      {std::numeric_limits<float>::infinity(), kIntMax},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, kIntMin}};
  for (const auto& [value, score] : cases) EXPECT_EQ(truncatedScore(value), score) << value;
  std::vector<Max2Detection> ds;
  Family(2, 1, {{3.9f, -2.7f}}, {20}).run(0.0f, 1, ds);
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 3}, {1, 0, 0, -2}}));
}

TEST(BestMatch, SubsampleBeyondTheMapGivesNoAnchors) {
  std::vector<Max2Detection> ds;
  const BestMatchResult r = Family(3, 5, {std::vector<float>(15, 1.0f)}, {20}).run(0.1f, 4, ds);
  EXPECT_EQ(r.max2Height, 0);
  EXPECT_EQ(r.max2Width, 1);
  EXPECT_TRUE(ds.empty());
}

// The three phases written out once more in the plainest way: every window read
// is the one expression floor(single(shift * size + single(anchor))) formed
// in double, nothing is precomputed, and the merge and the detections are
// written out again, so that neither kernel form can share a mistake with it.
// `productInSingle` rounds shift * size to single before the sum, as the
// kernel once did; the random families below must be able to tell the two apart.
struct LiteralForm {
  BestMatchResult result;
  std::vector<Max2Detection> detections;
};

std::int64_t floorOf(float value) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(value)));
}

LiteralForm literalBestMatches(const Family& f, const RelativeShifts& shifts,
                               std::int32_t subsample, bool productInSingle = false) {
  const auto nT = static_cast<std::int32_t>(f.values.size());
  const std::int32_t shiftCount = shifts.shiftCount();
  LiteralForm out;
  BestMatchResult& r = out.result;
  r.max2Height = static_cast<std::int32_t>(std::floor(static_cast<double>(f.height) / subsample));
  r.max2Width = static_cast<std::int32_t>(std::floor(static_cast<double>(f.width) / subsample));
  for (std::int32_t t = 0; t < nT; ++t) {
    r.max2Maps.emplace_back(r.max2Height, r.max2Width);
    r.argShift.emplace_back(r.max2Height, r.max2Width);
    r.argTemplate.emplace_back(r.max2Height, r.max2Width);
  }
  const auto cellOf = [&](float shift, float sF, std::int32_t anchor) {
    double product = static_cast<double>(shift) * static_cast<double>(sF);
    if (productInSingle) product = static_cast<float>(product);
    return floorOf(static_cast<float>(product + static_cast<double>(static_cast<float>(anchor))));
  };
  // Phase 1. Before the first improving anchor the winner is shift 0 and the
  // template's own index; afterwards it carries over, across templates too.
  bool improvedYet = false;
  std::int32_t bestShift = 0, bestTemplate = 0;
  for (std::int32_t t = 0; t < nT; ++t) {
    if (!improvedYet) bestTemplate = t;
    const float sF = static_cast<float>(at(f.sizes, t));
    const std::vector<float>& sum2 = at(f.values, t);
    for (std::int32_t x = 0; x < r.max2Width; ++x) {
      for (std::int32_t y = 0; y < r.max2Height; ++y) {
        float best = -1e10f;
        for (std::int32_t s = 0; s < shiftCount; ++s) {
          const std::int64_t i = cellOf(at(shifts.rowShift, s), sF, y * subsample);
          const std::int64_t j = cellOf(at(shifts.colShift, s), sF, x * subsample);
          if (i < 0 || i >= f.height || j < 0 || j >= f.width) continue;
          const float v = at(sum2, i + j * f.height);
          if (v > best) {
            best = v;
            bestShift = s;
            bestTemplate = t;
            improvedYet = true;
          }
        }
        at(r.max2Maps, t)(y, x) = best;
        at(r.argShift, t)(y, x) = bestShift;
        at(r.argTemplate, t)(y, x) = bestTemplate;
      }
    }
  }
  // Phase 2.
  for (std::int32_t t = 0; t < nT; ++t) {
    for (const std::int32_t u : at(f.lists, t)) {
      for (std::int32_t x = 0; x < r.max2Width; ++x) {
        for (std::int32_t y = 0; y < r.max2Height; ++y) {
          const auto ut = static_cast<std::size_t>(t), uu = static_cast<std::size_t>(u);
          if (r.max2Maps[ut](y, x) < r.max2Maps[uu](y, x)) {
            r.max2Maps[ut](y, x) = r.max2Maps[uu](y, x);
            r.argTemplate[ut](y, x) = r.argTemplate[uu](y, x);
            r.argShift[ut](y, x) = r.argShift[uu](y, x);
          }
        }
      }
    }
  }
  // Phase 3.
  if (shiftCount == 0) return out;
  for (std::int32_t t = 0; t < nT; ++t) {
    const std::int32_t size = at(f.sizes, t);
    const float sF = static_cast<float>(size);
    for (std::int32_t x = 0; x < r.max2Width; ++x) {
      for (std::int32_t y = 0; y < r.max2Height; ++y) {
        const auto s = static_cast<std::size_t>(at(r.argShift, t)(y, x));
        const float rowShift = shifts.rowShift[s], colShift = shifts.colShift[s];
        if (floorOf(rowShift * sF) != 0 || floorOf(colShift * sF) != 0 ||
            at(r.argTemplate, t)(y, x) != t) {
          continue;
        }
        const float value = at(r.max2Maps, t)(y, x);
        const double whole = std::trunc(static_cast<double>(value));
        Max2Detection d;
        d.row = static_cast<std::int32_t>(floorOf(static_cast<float>(
            static_cast<double>(y * subsample) + static_cast<double>(rowShift) * size)));
        d.col = static_cast<std::int32_t>(floorOf(static_cast<float>(
            static_cast<double>(x * subsample) + static_cast<double>(colShift) * size)));
        d.templ = t;
        d.score = whole < kIntMin   ? kIntMin
                  : whole > kIntMax ? kIntMax
                                    : static_cast<std::int32_t>(whole);
        out.detections.push_back(d);
      }
    }
  }
  return out;
}

template <typename T>
bool sameBits(const std::vector<MapBuffer<T>>& a, const std::vector<MapBuffer<T>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t t = 0; t < a.size(); ++t) {
    if (a[t].count() != b[t].count() ||
        (a[t].count() > 0 && std::memcmp(a[t].data(), b[t].data(),
                                         sizeof(T) * static_cast<std::size_t>(a[t].count())) != 0))
      return false;
  }
  return true;
}

bool sameResults(const BestMatchResult& a, const std::vector<Max2Detection>& aList,
                 const BestMatchResult& b, const std::vector<Max2Detection>& bList) {
  return a.max2Height == b.max2Height && a.max2Width == b.max2Width &&
         sameBits(a.max2Maps, b.max2Maps) && sameBits(a.argShift, b.argShift) &&
         sameBits(a.argTemplate, b.argTemplate) && tuples(aList) == tuples(bList);
}

// A window read that lands a hair below a cell edge. shiftRange 0.15 with
// size 13: the lowest axis value is about -0.0769230798; times 13 in double
// it is -1.0000000374, plus the anchor column 2 of x = 1 it is 0.9999999626,
// which rounds to single 0.99999994 and floors to column 0, where the 6 is.
// Rounding the product to single first gives -1 and column 1, whose window
// tops out at the 3.9 of column 2 (shift 4).
TEST(BestMatch, WindowReadRoundsOnceAfterTheWholeSum) {
  const Family f(2, 6, {{6, -3, -3, 2, 3.9f, 0, -1, 1, -3, -1, -2.7f, 1}}, {13});
  std::vector<Max2Detection> ds;
  const BestMatchResult r = f.run(0.15f, 2, ds);
  const RelativeShifts shifts = buildRelativeShifts(0.15f, 13);
  ASSERT_EQ(shifts.shiftsPerAxis, 3);
  EXPECT_EQ(shifts.colShift[1] * 13.0f, -1.0f);  // the product rounded to single is whole
  EXPECT_LT(static_cast<double>(shifts.colShift[1]) * 13.0, -1.0);  // in double it is not
  EXPECT_EQ(r.max2Maps[0].values(), (std::vector<float>{6, 6, 1}));
  EXPECT_EQ(r.argShift[0].values(), (std::vector<std::int32_t>{4, 1, 2}));
  EXPECT_EQ(r.argTemplate[0].values(), (std::vector<std::int32_t>{0, 0, 0}));
  // Shift 1 moves the anchor a whole column left: no detection at (0, 1).
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 6}}));
  // The literal form agrees, and the rounded product would not.
  const LiteralForm literal = literalBestMatches(f, shifts, 2);
  EXPECT_TRUE(sameResults(r, ds, literal.result, literal.detections));
  const LiteralForm rounded = literalBestMatches(f, shifts, 2, true);
  EXPECT_EQ(rounded.result.max2Maps[0].values(), (std::vector<float>{6, 3.9f, 1}));
  EXPECT_EQ(rounded.result.argShift[0].values(), (std::vector<std::int32_t>{4, 4, 2}));
}

// Random families with ties, NaNs and -1e10 values, odd sizes (0, negative
// and large) and sub-cell steps: the fast windowed maximum, the shift-by-shift
// reference and the literal form give the same maps, winners and detections
// bit for bit. Enough of the families read a cell edge that rounding the
// product to single first would change them, so the comparison can see that fault.
TEST(BestMatch, FastReferenceAndLiteralFormsAgreeOnRandomFamilies) {
  std::mt19937 gen(77);
  std::uniform_int_distribution<int> side(1, 13), level(0, 5), pick(0, 99), count(1, 4), sub(1, 3);
  const std::vector<float> ranges = {0.0f, 0.05f, 0.1f, 0.15f, 0.3f, 0.37f, 1.0f, -0.2f, 0.23f};
  const std::vector<std::int32_t> sizeChoices = {1, 3, 7, 10, 13, 20, 33, 0, -5, 1000, 17, 26};
  constexpr int kFamilies = 1000;
  std::size_t detections = 0;
  int agreeing = 0, touchedByRoundedProduct = 0;
  for (int round = 0; round < kFamilies; ++round) {
    const std::int32_t nT = count(gen);
    const std::int32_t h = side(gen), w = side(gen);
    std::vector<std::vector<float>> values(static_cast<std::size_t>(nT));
    std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(nT));
    std::vector<std::int32_t> sizes;
    for (std::int32_t t = 0; t < nT; ++t) {
      for (int k = 0; k < h * w; ++k) {
        const int p = pick(gen);
        at(values, t).push_back(p < 4 ? kNaN : p < 8 ? kNoMatch : static_cast<float>(level(gen)));
      }
      for (int e = count(gen) - 1; e > 0; --e) at(lists, t).push_back(pick(gen) % nT);
      sizes.push_back(t == 0
                          ? 1 + pick(gen) % 30
                          : sizeChoices[static_cast<std::size_t>(pick(gen)) % sizeChoices.size()]);
    }
    const Family f(h, w, values, sizes, lists);
    const float range = ranges[static_cast<std::size_t>(round) % ranges.size()];
    const std::int32_t subsample = sub(gen);
    ConstMapSet maps;
    std::vector<NeighbourList> neighbours;
    for (std::size_t t = 0; t < values.size(); ++t) {
      maps.emplace_back(f.values[t].data(), h, w);
      neighbours.push_back({f.lists[t].data(), static_cast<std::int32_t>(f.lists[t].size())});
    }
    const RelativeShifts shifts = buildRelativeShifts(range, sizes[0]);
    std::vector<Max2Detection> fastList, plainList;
    const BestMatchResult fast = findBestMatches(maps, h, w, neighbours, shifts, sizes.data(),
                                                 subsample, fastList, machineSettings());
    const BestMatchResult plain = findBestMatchesReference(maps, h, w, neighbours, shifts,
                                                           sizes.data(), subsample, plainList);
    const LiteralForm literal = literalBestMatches(f, shifts, subsample);
    EXPECT_TRUE(sameResults(fast, fastList, plain, plainList))
        << "fast and reference, family " << round;
    EXPECT_TRUE(sameResults(plain, plainList, literal.result, literal.detections))
        << "reference and literal, family " << round;
    if (sameResults(fast, fastList, plain, plainList) &&
        sameResults(plain, plainList, literal.result, literal.detections)) {
      ++agreeing;
    }
    const LiteralForm rounded = literalBestMatches(f, shifts, subsample, true);
    if (!sameResults(literal.result, literal.detections, rounded.result, rounded.detections)) {
      ++touchedByRoundedProduct;
    }
    detections += fastList.size();
  }
  std::printf(
      "the three forms agree on %d of %d random families; rounding the product to single "
      "first changes %d of them\n",
      agreeing, kFamilies, touchedByRoundedProduct);
  EXPECT_EQ(agreeing, kFamilies);
  EXPECT_GT(touchedByRoundedProduct, kFamilies / 20);
  EXPECT_GT(detections, 1000u);
}

// Families big enough for phase 1 to run on workers in many strips, against
// the shift-by-shift reference under every thread count and instruction
// set. Whole templates and long runs of columns that no shift improves
// (NaN, -1e10) make anchors carry the winner across strips and templates,
// also from before the first improvement anywhere.
TEST(BestMatch, EveryThreadCountGivesTheReferenceBitForBit) {
  struct Case {
    std::int32_t h, w, subsample;
    float range;
    std::vector<std::int32_t> sizes;
    std::vector<int> quietColumns;  // per template: columns from 0 that hold no value to win
  };
  const std::vector<Case> cases = {
      {30, 400, 1, 0.1f, {20, 20, 13, 26}, {0, 0, 0, 0}},
      {31, 420, 1, 0.1f, {20, 19, 21, 20}, {420, 300, 0, 420}},
      {97, 260, 2, 0.15f, {10, 7, 12}, {130, 260, 41}},
  };
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> level(0, 6), pick(0, 99);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    const auto nT = static_cast<std::int32_t>(k.sizes.size());
    std::vector<std::vector<float>> values(static_cast<std::size_t>(nT));
    std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(nT));
    for (std::int32_t t = 0; t < nT; ++t) {
      for (std::int32_t col = 0; col < k.w; ++col)
        for (std::int32_t row = 0; row < k.h; ++row) {
          const int p = pick(gen);
          const bool quiet = col < vx::at(k.quietColumns, t);
          at(values, t).push_back(quiet   ? (p % 2 ? kNaN : kNoMatch)
                                  : p < 3 ? kNaN
                                          : static_cast<float>(level(gen)));
        }
      at(lists, t).push_back((t + 1) % nT);
    }
    const Family f(k.h, k.w, values, k.sizes, lists);
    ConstMapSet maps;
    std::vector<NeighbourList> neighbours;
    for (std::int32_t t = 0; t < nT; ++t) {
      maps.emplace_back(at(f.values, t).data(), k.h, k.w);
      neighbours.push_back({at(f.lists, t).data(), 1});
    }
    const RelativeShifts shifts = buildRelativeShifts(k.range, k.sizes[0]);
    std::vector<Max2Detection> plainList;
    const BestMatchResult plain = findBestMatchesReference(maps, k.h, k.w, neighbours, shifts,
                                                           k.sizes.data(), k.subsample, plainList);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      std::vector<Max2Detection> fastList;
      const BestMatchResult fast = findBestMatches(maps, k.h, k.w, neighbours, shifts,
                                                   k.sizes.data(), k.subsample, fastList, run);
      EXPECT_TRUE(sameResults(fast, fastList, plain, plainList)) << setting << ", case " << c;
    });
  }
}

}  // namespace
}  // namespace vx::max2
