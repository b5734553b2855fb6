#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx_MatchPeaks/kernel.hpp"

namespace vx::peaks {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// SUM2 maps of nT templates at the resolutions given by their sizes; map
// iR * nT + iT starts at `fill`.
struct Scene {
  std::int32_t nT;
  std::vector<std::int32_t> heights, widths;
  std::vector<std::vector<float>> values;

  Scene(std::int32_t templates, std::vector<std::int32_t> h, std::vector<std::int32_t> w,
        float fill = 0.0f)
      : nT(templates), heights(std::move(h)), widths(std::move(w)) {
    for (std::size_t iR = 0; iR < heights.size(); ++iR)
      for (std::int32_t iT = 0; iT < nT; ++iT)
        values.emplace_back(static_cast<std::size_t>(heights[iR] * widths[iR]), fill);
  }
  std::int32_t nR() const { return static_cast<std::int32_t>(heights.size()); }
  float& at(std::int32_t iT, std::int32_t iR, std::int32_t row, std::int32_t col) {
    return vx::at(values, iR * nT + iT)[static_cast<std::size_t>(row + col * vx::at(heights, iR))];
  }
  ConstMapSet maps() const {
    ConstMapSet out;
    for (std::size_t m = 0; m < values.size(); ++m) {
      const std::size_t iR = m / static_cast<std::size_t>(nT);
      out.emplace_back(values[m].data(), heights[iR], widths[iR]);
    }
    return out;
  }
  ReferenceGrid grid(std::vector<std::string>* lines = nullptr,
                     const RunSettings& run = machineSettings()) const {
    const Console console = [lines](const std::string& s) {
      if (lines) lines->push_back(s);
    };
    return collapseOntoReference(maps(), nT, nR(), heights, widths, console, run);
  }
  std::vector<PeakDetection> find(std::int32_t radius, float threshold,
                                  std::vector<std::string>* lines = nullptr) const {
    std::vector<PeakDetection> out;
    const Console console = [lines](const std::string& s) {
      if (lines) lines->push_back(s);
    };
    findDetections(maps(), nT, nR(), heights, widths, radius, threshold, console, out,
                   machineSettings());
    return out;
  }
};

using Det = std::tuple<float, float, float, float, float>;  // row, col, resolution, template, score
std::vector<Det> tuples(const std::vector<PeakDetection>& ds) {
  std::vector<Det> out;
  for (const auto& d : ds) out.emplace_back(d.row, d.col, d.resolution, d.templ, d.score);
  return out;
}

bool sameBits(const std::vector<PeakDetection>& a, const std::vector<PeakDetection>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PeakDetection)) == 0);
}

TEST(MatchPeaksCollapse, OneCellAboveTheThreshold) {
  Scene s(1, {6}, {5}, -50.0f);
  s.at(0, 0, 4, 2) = 7.5f;
  EXPECT_EQ(tuples(s.find(1, 0.0f)), (std::vector<Det>{{4, 2, 0, 0, 7.5f}}));
}

TEST(MatchPeaksCollapse, TiesGoToTheLowerResolutionThenTheLowerTemplate) {
  // Two templates at two resolutions of the same size.
  Scene s(2, {3, 3}, {3, 3}, -50.0f);
  s.at(1, 0, 0, 0) = 4.0f;  // template 1, resolution 0
  s.at(0, 1, 0, 0) = 4.0f;  // template 0, resolution 1: not better
  s.at(0, 1, 2, 2) = 6.0f;
  s.at(1, 1, 2, 2) = 6.0f;  // template tie within resolution 1
  const ReferenceGrid g = s.grid();
  EXPECT_EQ(g.bestResolution[0], 0);
  EXPECT_EQ(g.bestTemplate[0], 1);
  EXPECT_EQ(g.bestResolution[8], 1);
  EXPECT_EQ(g.bestTemplate[8], 0);
  EXPECT_EQ(g.bestScore[4], -50.0f);
  EXPECT_EQ(g.bestTemplate[4], 0);
}

TEST(MatchPeaksCollapse, CoarserCellsAreRoundedDownAndClamped) {
  // Resolution 0 is 10 x 3 against a 4 x 4 reference: ratio 2.5 from the
  // heights serves the columns too, so columns 1, 2 and 3 all read column 2.
  Scene s(1, {10, 4}, {3, 4}, -50.0f);
  s.at(0, 0, 5, 2) = 9.0f;  // reference row 2 reads row floor(2 * 2.5) = 5
  s.at(0, 0, 7, 1) = 8.0f;  // row 7 (reference row 3), column 1 is never read
  const ReferenceGrid g = s.grid();
  for (std::int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(vx::at(g.bestScore, x * 4 + 2), x == 0 ? -50.0f : 9.0f) << x;
    EXPECT_EQ(vx::at(g.bestScore, x * 4 + 3), -50.0f) << x;
  }
}

TEST(MatchPeaksCollapse, UntouchedCellsKeepTheirMarks) {
  Scene s(1, {2}, {2}, kNaN);
  s.at(0, 0, 1, 1) = -1e10f;
  const ReferenceGrid g = s.grid();
  EXPECT_EQ(g.bestScore, std::vector<float>(4, kNoScore));
  EXPECT_EQ(g.bestTemplate, std::vector<std::int32_t>(4, -1));
  EXPECT_EQ(g.bestResolution, std::vector<std::int32_t>(4, -1));
  // Such cells are never detections, whatever the threshold.
  EXPECT_TRUE(s.find(1, -std::numeric_limits<float>::infinity()).empty());
  EXPECT_TRUE(s.find(1, kNaN).empty());
}

TEST(MatchPeaksConsole, ValuesAboveOneThousandPrintTwoLinesAndStillCount) {
  // Resolution 0: 3 x 200 maps, so row 3 is outside; resolution 1: 5 x 190.
  Scene s(2, {3, 5}, {200, 190}, 0.0f);
  s.at(1, 0, 2, 60) = 1000.0f;  // exactly 1000 (read at reference column 100): nothing
  s.at(1, 1, 4, 170) = 1500.25f;
  s.at(1, 1, 3, 183) = -2.5f;
  std::vector<std::string> lines;
  const std::vector<PeakDetection> ds = s.find(1, 1001.0f, &lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"iR=1,iT=1,i=3 (4 170) of 1:(190 5), 1500.250, nT=2, nR=2\n",
                                      "S2=-2.500\n"}));
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{4, 170, 1, 1, 1500.25f}}));

  // A map without a cell at row 3, column 183 prints the placeholder.
  Scene small(1, {3}, {200}, 0.0f);
  small.at(0, 0, 1, 2) = std::nextafter(1000.0f, 2000.0f);
  lines.clear();
  small.grid(&lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"iR=0,iT=0,i=0 (1 2) of 0:(200 3), 1000.000, nT=1, nR=1\n",
                                      "S2=(outside the map)\n"}));
}

TEST(MatchPeaksSearch, RadiusOneAtScaleOneSuppressesOnlyTheCellItself) {
  Scene s(1, {7}, {7}, 0.0f);
  s.at(0, 0, 3, 3) = 10.0f;
  for (auto [r, c] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}}) s.at(0, 0, r, c) = 9.0f;
  EXPECT_EQ(
      tuples(s.find(1, 5.0f)),
      (std::vector<Det>{
          {3, 3, 0, 0, 10}, {3, 2, 0, 0, 9}, {2, 3, 0, 0, 9}, {4, 3, 0, 0, 9}, {3, 4, 0, 0, 9}}));
}

TEST(MatchPeaksSearch, RadiusTwoAtScaleOneSuppressesTheThreeByThreeBlock) {
  Scene s(1, {9}, {9}, 0.0f);
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) s.at(0, 0, 4 + dr, 4 + dc) = 9.0f;
  s.at(0, 0, 4, 4) = 10.0f;
  for (auto [r, c] : {std::pair{2, 4}, {6, 4}, {4, 2}, {4, 6}}) s.at(0, 0, r, c) = 8.0f;
  EXPECT_EQ(
      tuples(s.find(2, 5.0f)),
      (std::vector<Det>{
          {4, 4, 0, 0, 10}, {4, 2, 0, 0, 8}, {2, 4, 0, 0, 8}, {6, 4, 0, 0, 8}, {4, 6, 0, 0, 8}}));
}

TEST(MatchPeaksSearch, RadiusThreeAtHalfScaleSuppressesWithinSixReferenceCells) {
  // Resolution 0 is 10 x 10 against a 20 x 20 reference: its cell (5, 5)
  // covers reference cells 10 and 11 in each direction.
  Scene s(1, {10, 20}, {10, 20}, 0.0f);
  s.at(0, 0, 5, 5) = 100.0f;
  s.at(0, 1, 10, 16) = 50.0f;  // squared distance 36: stays
  s.at(0, 1, 15, 13) = 51.0f;  // 25 + 9 = 34: suppressed
  s.at(0, 1, 10, 4) = 49.0f;   // 36: stays
  s.at(0, 1, 16, 11) = 48.0f;  // 36 + 1 = 37: stays
  EXPECT_EQ(tuples(s.find(3, 10.0f)),
            (std::vector<Det>{
                {5, 5, 0, 0, 100}, {10, 16, 1, 0, 50}, {10, 4, 1, 0, 49}, {16, 11, 1, 0, 48}}));
}

TEST(MatchPeaksSearch, PositionsRoundToTheNearestCellOfTheResolution) {
  // A detection at reference row 5 of a half-scale resolution is reported at
  // row floor(2.5 + 0.5) = 3, though step 1 read that resolution at row 2.
  Scene s(1, {10, 20}, {10, 20}, 0.0f);
  s.at(0, 0, 2, 2) = 100.0f;  // reference rows 4 and 5, columns 4 and 5
  s.at(0, 1, 4, 4) = 150.0f;  // taken first, at scale 1 (suppresses itself only)
  EXPECT_EQ(tuples(s.find(1, 10.0f)), (std::vector<Det>{{4, 4, 1, 0, 150}, {3, 2, 0, 0, 100}}));
}

TEST(MatchPeaksSearch, ThresholdEqualityIsReportedAndTheNextLowerStopsTheSearch) {
  Scene s(1, {4}, {4}, 0.0f);
  s.at(0, 0, 0, 0) = 5.0f;
  s.at(0, 0, 3, 3) = 4.0f;
  s.at(0, 0, 2, 0) = 3.0f;
  EXPECT_EQ(tuples(s.find(1, 4.0f)), (std::vector<Det>{{0, 0, 0, 0, 5}, {3, 3, 0, 0, 4}}));
  // A NaN threshold never stops: every cell once, best first, ties in scan order.
  EXPECT_EQ(s.find(1, kNaN).size(), 16u);
}

TEST(MatchPeaksSearch, HugeRadiusEndsAtOnce) {
  Scene s(1, {50}, {40}, 1.0f);
  s.at(0, 0, 49, 39) = 2.0f;
  EXPECT_EQ(tuples(s.find(std::numeric_limits<std::int32_t>::max(), 0.0f)),
            (std::vector<Det>{{49, 39, 0, 0, 2}}));
}

TEST(MatchPeaksSearch, ListHoldsOnlyThisCallsDetections) {
  std::vector<PeakDetection> ds;
  Scene many(1, {3}, {3}, 1.0f);
  findDetections(many.maps(), 1, 1, many.heights, many.widths, 1, 0.0f, nullptr, ds,
                 machineSettings());
  ASSERT_EQ(ds.size(), 9u);
  Scene one(1, {1}, {1}, 2.0f);
  findDetections(one.maps(), 1, 1, one.heights, one.widths, 1, 0.0f, nullptr, ds,
                 machineSettings());
  EXPECT_EQ(tuples(ds), (std::vector<Det>{{0, 0, 0, 0, 2}}));
}

// Random reference grids with many ties, marks and NaN thresholds: the fast
// search picks exactly the rescan's cells.
TEST(MatchPeaksSearch, FastSearchGivesTheRescansDetections) {
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> side(1, 14), level(0, 6), pick(0, 99);
  std::size_t total = 0;
  for (int round = 0; round < 600; ++round) {
    const std::int32_t nT = 1 + round % 3;
    const std::int32_t nR = 1 + (round / 3) % 3;
    std::vector<std::int32_t> h, w;
    for (std::int32_t iR = 0; iR < nR; ++iR) {
      h.push_back(side(gen));
      w.push_back(side(gen));
    }
    Scene s(nT, h, w);
    for (auto& map : s.values) {
      for (float& v : map) {
        const int p = pick(gen);
        v = p < 5 ? kNaN : p < 10 ? kNoScore : static_cast<float>(level(gen)) * 0.5f;
      }
    }
    const std::int32_t radius = 1 + round % 4;
    const float threshold = round % 7 == 0 ? kNaN : static_cast<float>(level(gen)) * 0.5f - 1.0f;
    const ReferenceGrid grid = s.grid();
    std::vector<PeakDetection> fast, plain;
    searchDetections(grid, s.heights, radius, threshold, fast, machineSettings());
    searchDetectionsReference(grid, s.heights, radius, threshold, plain);
    ASSERT_TRUE(sameBits(fast, plain))
        << "round " << round << ": " << fast.size() << " vs " << plain.size();
    total += fast.size();
  }
  EXPECT_GT(total, 5000u);  // the cases do find many detections
}

// Random scores from a few levels (many ties), NaN and kNoScore.
void fillRandom(Scene& s, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> level(0, 40), pick(0, 99);
  for (auto& map : s.values) {
    for (float& v : map) {
      const int p = pick(gen);
      v = p < 3 ? kNaN : p < 6 ? kNoScore : static_cast<float>(level(gen)) * 0.25f - 2.0f;
    }
  }
}

bool sameGrid(const ReferenceGrid& a, const ReferenceGrid& b) {
  return a.height == b.height && a.width == b.width && a.bestTemplate == b.bestTemplate &&
         a.bestResolution == b.bestResolution && a.bestScore.size() == b.bestScore.size() &&
         std::memcmp(a.bestScore.data(), b.bestScore.data(), a.bestScore.size() * sizeof(float)) ==
             0;
}

// Reference grids of heights off the vector widths, coarser and finer
// resolutions (gathered rows) and the reference's own (direct rows), up to
// hundreds of strips: the same grid as cell by cell under every setting.
TEST(MatchPeaksCollapse, EveryThreadCountAndInstructionSetGivesTheCellByCellGrid) {
  struct Case {
    std::int32_t nT;
    std::vector<std::int32_t> h, w;
  };
  const std::vector<Case> cases = {
      {1, {1}, {1}},
      {2, {13, 7}, {5, 3}},
      {3, {40, 97, 61}, {300, 2400, 1500}},
      {2, {5, 203}, {900, 700}},
      {4, {31, 17, 9}, {2000, 1800, 1300}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    Scene s(cases[c].nT, cases[c].h, cases[c].w);
    fillRandom(s, static_cast<std::uint32_t>(c));
    const ReferenceGrid plain =
        collapseCellByCell(s.maps(), s.nT, s.nR(), s.heights, s.widths, nullptr);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      ASSERT_TRUE(sameGrid(s.grid(nullptr, run), plain)) << setting << ", case " << c;
    });
  }
}

// A value above 1000 somewhere in a large call: the lines come in the cell
// by cell order under every setting, and the grid is the same.
TEST(MatchPeaksConsole, LinesOfALargeCallComeInMapOrder) {
  Scene s(2, {50, 97}, {1200, 2400});
  fillRandom(s, 7);
  s.at(1, 0, 30, 1000) = 1234.5f;
  s.at(0, 1, 3, 183) = 2000.0f;
  s.at(0, 1, 90, 5) = 1e6f;
  std::vector<std::string> expected;
  const ReferenceGrid plain =
      collapseCellByCell(s.maps(), s.nT, s.nR(), s.heights, s.widths,
                         [&](const std::string& line) { expected.push_back(line); });
  ASSERT_GE(expected.size(), 6u);
  vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
    std::vector<std::string> lines;
    ASSERT_TRUE(sameGrid(s.grid(&lines, run), plain)) << setting;
    EXPECT_EQ(lines, expected) << setting;
  });
}

// Searches long enough for the candidate order to be sorted in slices on
// workers and merged. Radius 1 at scale 1 makes every cell at or above the
// threshold a detection at its own place, so the detections are the cells
// in score order, ties in scan order; radius 12 is checked against the
// rescan.
TEST(MatchPeaksSearch, EveryThreadCountGivesTheSameOrderOfDetections) {
  Scene s(3, {97}, {2400});
  fillRandom(s, 11);
  const ReferenceGrid grid =
      collapseCellByCell(s.maps(), s.nT, s.nR(), s.heights, s.widths, nullptr);
  for (const float threshold : {-3.0f, 4.0f, kNaN}) {
    std::vector<std::ptrdiff_t> cells;
    for (std::size_t k = 0; k < grid.bestScore.size(); ++k) {
      if (grid.bestScore[k] > kNoScore && !(grid.bestScore[k] < threshold))
        cells.push_back(static_cast<std::ptrdiff_t>(k));
    }
    std::stable_sort(cells.begin(), cells.end(), [&](std::ptrdiff_t a, std::ptrdiff_t b) {
      return vx::at(grid.bestScore, a) > vx::at(grid.bestScore, b);
    });
    ASSERT_GT(cells.size(), 100000u);
    std::vector<PeakDetection> rescan;
    searchDetectionsReference(grid, s.heights, 12, threshold, rescan);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      std::vector<PeakDetection> every;
      searchDetections(grid, s.heights, 1, threshold, every, run);
      ASSERT_EQ(every.size(), cells.size()) << setting;
      for (std::size_t p = 0; p < cells.size(); ++p) {
        const auto k = static_cast<std::int32_t>(cells[p]);
        ASSERT_EQ(every[p].row, static_cast<float>(k % grid.height))
            << setting << ", detection " << p;
        ASSERT_EQ(every[p].col, static_cast<float>(k / grid.height))
            << setting << ", detection " << p;
      }
      std::vector<PeakDetection> apart;
      searchDetections(grid, s.heights, 12, threshold, apart, run);
      ASSERT_TRUE(sameBits(apart, rescan))
          << setting << ": " << apart.size() << " vs " << rescan.size();
    });
  }
}

}  // namespace
}  // namespace vx::peaks
