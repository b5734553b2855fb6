/*
 * Drives vx_MatchPeaks through the host and pins down what a caller sees: the shape and order of
 * the result, the console lines, the error texts and which of two faults is reported. scene builds
 * the templates x resolutions cell array, matchPeaks passes it on with the two scalars, and the
 * tests read the CallResult. A detection is five consecutive singles (row, column, resolution,
 * template, score), best score first. Positions count from 0 and maps are column-major, so cell
 * (r, c) of a map of height h sits at r + c * h.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

const std::string kSingle = "warning !! single precision required.";

CallResult matchPeaks(const Array& maps, double radius, double threshold,
                      const std::string& edition = "edition64") {
  // The call takes addresses, so both scalars are named locals that live until it returns.
  const Array r = Array::scalar(radius), t = Array::scalar(threshold);
  return hostFor(edition).call("vx_MatchPeaks", {&maps, &r, &t}, 1);
}

// A cell array of templates x resolutions whose column iR holds maps of
// heights[iR] x widths[iR], filled from `values` when given, else with `fill`.
Array scene(std::size_t nT, const std::vector<std::size_t>& heights,
            const std::vector<std::size_t>& widths, float fill,
            std::vector<std::vector<float>> values = {}) {
  // Resolutions form the outer loop and templates the inner one, so cells are pushed in
  // column-major order and m equals the map index iR * nT + iT. `values` may be shorter than the
  // number of maps or hold empty vectors; such maps get `fill`.
  std::vector<Array> cells;
  for (std::size_t iR = 0; iR < heights.size(); ++iR) {
    for (std::size_t iT = 0; iT < nT; ++iT) {
      const std::size_t m = iR * nT + iT;
      cells.push_back(Array::singles(heights[iR], widths[iR],
                                     m < values.size() && !values[m].empty()
                                         ? values[m]
                                         : std::vector<float>(heights[iR] * widths[iR], fill)));
    }
  }
  return Array::cell(nT, heights.size(), std::move(cells));
}

TEST(MatchPeaksEntry, ThreeTemplatesAtTwoResolutions) {
  // Reference grid 4 x 6 from the last cell. Template 2 at resolution 0
  // (2 x 3, scale 0.5) holds the best value at its cell (1, 2): reference
  // cells with rows 2..3 and columns 4..5 read it.
  std::vector<std::vector<float>> values(6);
  // With 3 templates, index 2 is template 2 at resolution 0 (0 * 3 + 2) and index 4 is template 1
  // at resolution 1 (1 * 3 + 1). In the 2-row map, 1 + 2 * 2 addresses row 1, column 2.
  values[2] = std::vector<float>(6, 0.0f);
  values[2][1 + 2 * 2] = 9.0f;
  values[4] = std::vector<float>(24, 0.0f);
  values[4][0] = 7.0f;  // template 1 at resolution 1, reference cell (0, 0)
  const Array maps = scene(3, {2, 4}, {3, 6}, 0.0f, values);
  // Threshold 1 keeps the zero cells out of the list. Of the cells holding 9, the farthest from
  // (2, 4) is (3, 5), at squared distance 2, below the limit of 2 * 2 = 4.
  const CallResult r = matchPeaks(maps, 1, 1);
  ASSERT_TRUE(succeeded(r));
  const mxArray* d = r.results[0].get();
  EXPECT_EQ(classOf(d), mxSINGLE_CLASS);
  ASSERT_EQ(rowsOf(d), 5u);
  // Reference (2, 4) at scale 0.5 is reported at floor(1 + 0.5) = 1,
  // floor(2 + 0.5) = 2; radius 1 at scale 0.5 suppresses within 2 reference
  // cells, which covers the other three cells of value 9.
  EXPECT_EQ(singlesOf(d), (std::vector<float>{1, 2, 0, 2, 9, /**/ 0, 0, 1, 1, 7}));
  EXPECT_TRUE(r.console.empty());
}

TEST(MatchPeaksEntry, NothingAboveTheThresholdGivesFiveByZero) {
  const CallResult r = matchPeaks(scene(2, {3}, {3}, 1.0f), 1, 1.5);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(rowsOf(r.results[0].get()), 5u);
  // An empty result keeps its five rows, so a caller can index rows without a special case.
  EXPECT_EQ(colsOf(r.results[0].get()), 0u);
}

TEST(MatchPeaksEntry, ScalarsAreTruncatedAndRoundedToSingle) {
  // Radius 2.9 is read as 2: the 3 x 3 block around the best cell goes.
  const Array maps = scene(1, {3}, {3}, 0, {{1, 1, 1, 1, 2, 1, 1, 1, 1}});
  const CallResult two = matchPeaks(maps, 2.9, 0.5);
  ASSERT_TRUE(succeeded(two));
  EXPECT_EQ(colsOf(two.results[0].get()), 1u);
  // Radius 1.9 is read as 1, which at scale 1 suppresses nothing but the detection's own cell. All
  // nine cells reach 0.5, so each is reported; with radius 2 the diagonal neighbours, at squared
  // distance 2 < 4, go as well.
  const CallResult one = matchPeaks(maps, 1.9, 0.5);
  ASSERT_TRUE(succeeded(one));
  EXPECT_EQ(colsOf(one.results[0].get()), 9u);
  // single(0.7) lies below 0.7; the threshold is rounded to single too, so
  // a score of single(0.7) reaches it.
  const CallResult r = matchPeaks(scene(1, {1}, {1}, 0.7f), 1, 0.7);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(singlesOf(r.results[0].get()), (std::vector<float>{0, 0, 0, 0, 0.7f}));
}

TEST(MatchPeaksEntry, LargeValuesPrintTheirLines) {
  std::vector<std::vector<float>> values = {std::vector<float>(4 * 184, 0.0f)};
  // Index 1 + 5 * 4 is row 1, column 5, the one value above 1000. Index 3 + 183 * 4 = 735 is the
  // last cell of the 4 x 184 map and supplies the S2 line; threshold 100 keeps its 12.25 out of
  // the detections.
  values[0][1 + 5 * 4] = 2000.5f;
  values[0][3 + 183 * 4] = 12.25f;
  const CallResult r = matchPeaks(scene(1, {4}, {184}, 0, values), 1, 100);
  ASSERT_TRUE(succeeded(r));
  // The size in brackets is printed width first, (184 4), while the position before it is row
  // first, (1 5).
  EXPECT_EQ(r.console, "iR=0,iT=0,i=0 (1 5) of 0:(184 4), 2000.500, nT=1, nR=1\nS2=12.250\n");
  EXPECT_EQ(singlesOf(r.results[0].get()), (std::vector<float>{1, 5, 0, 0, 2000.5f}));
  const CallResult small = matchPeaks(scene(1, {2}, {2}, 1000.5f), 5, 0);
  ASSERT_TRUE(succeeded(small));
  // All four cells exceed 1000 and a 2 x 2 map has no row 3, so the test looks for the placeholder
  // line within the output instead of comparing the whole text.
  EXPECT_NE(small.console.find("S2=(outside the map)\n"), std::string::npos) << small.console;
}

TEST(MatchPeaksEntry, EmptyCellPrintsItsPlaceAndEndsTheCall) {
  std::vector<Array> cells;
  cells.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  cells.emplace_back();                                 // template 1, resolution 0
  cells.push_back(Array::doubles(2, 2, {1, 2, 3, 4}));  // later in column-major order
  cells.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  // The empty cell has index 1 and the double one index 2. Were all classes tested before the
  // search for empty cells, the single precision message would come out instead.
  const CallResult r = matchPeaks(Array::cell(2, 2, std::move(cells)), 1, 0);
  EXPECT_TRUE(failedWith(r, "error fetching SUM2 map\n"));
  EXPECT_EQ(r.console, "iRes=0, iTemplate=1\n");
}

TEST(MatchPeaksEntry, DoubleCellAnywhereEndsTheCall) {
  // The double cell visits each of the six places in turn. Radius 0 is an error of its own, so the
  // expected message also shows that the class test runs before the radius check.
  for (std::size_t bad = 0; bad < 6; ++bad) {
    std::vector<Array> cells;
    for (std::size_t m = 0; m < 6; ++m)
      cells.push_back(m == bad ? Array::doubles(1, 1, {1}) : Array::singles(1, 1, {1}));
    const CallResult r = matchPeaks(Array::cell(3, 2, std::move(cells)), 0, 0);  // radius 0 too
    EXPECT_TRUE(failedWith(r, kSingle)) << bad;
    EXPECT_TRUE(r.console.empty());
  }
}

// Two faults at once. The empty-cell test and the class test come in cell
// order; either decides before a fault found while reading or by a safety check.
TEST(MatchPeaksEntry, TwoFaultsAtOnceTheContractsTestsDecide) {
  // kWide is 1 x 2 where kGood is 1 x 1, so the two in one column make maps of unequal size.
  enum Kind { kGood, kEmpty, kDouble, kWide };
  struct Case {
    const char* what;
    std::vector<Kind> cells;  // 2 x 2 in column-major order
    double radius;
    std::string message, console;
  };
  const std::string kFetch = "error fetching SUM2 map\n";
  const std::vector<Case> cases = {
      {"a double cell before an empty one", {kGood, kDouble, kEmpty, kGood}, 1, kSingle, ""},
      {"an empty cell before a double one",
       {kGood, kEmpty, kDouble, kGood},
       1,
       kFetch,
       "iRes=0, iTemplate=1\n"},
      {"a double cell and a radius beyond 32 bits",
       {kGood, kGood, kGood, kDouble},
       1e10,
       kSingle,
       ""},
      {"a double cell and maps of unequal size", {kWide, kGood, kDouble, kGood}, 1, kSingle, ""},
      {"an empty cell and radius 0",
       {kGood, kGood, kEmpty, kGood},
       0,
       kFetch,
       "iRes=1, iTemplate=0\n"},
  };
  // In the unequal-size case the mismatch lies in cells 0 and 1, ahead of the double cell at index
  // 2, yet the class message wins: every cell's class must be tested before sizes are compared.
  for (const Case& c : cases) {
    std::vector<Array> cells;
    // Each kind matches exactly one branch, so four cells are pushed and their order stays that of
    // the case.
    for (Kind k : c.cells) {
      if (k == kEmpty) cells.emplace_back();
      if (k == kGood) cells.push_back(Array::singles(1, 1, {1}));
      if (k == kDouble) cells.push_back(Array::doubles(1, 1, {1}));
      if (k == kWide) cells.push_back(Array::singles(1, 2, {1, 1}));
    }
    const CallResult r = matchPeaks(Array::cell(2, 2, std::move(cells)), c.radius, 0);
    EXPECT_TRUE(failedWith(r, c.message)) << c.what;
    EXPECT_EQ(r.console, c.console) << c.what;
  }
}

TEST(MatchPeaksEntry, SafetyErrorsNameArgumentExpectedAndFound) {
  struct Case {
    const char* what;
    Array maps;
    double radius;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases;
  // Radius 0.5 is reported as "found 0" because the check sees the truncated value.
  cases.push_back({"radius 0.5",
                   scene(1, {2}, {2}, 1),
                   0.5,
                   {"vx_MatchPeaks", "argument 2 (suppressRadius)", "at least 1", "found 0"}});
  cases.push_back(
      {"negative radius", scene(1, {2}, {2}, 1), -3, {"argument 2 (suppressRadius)", "found -3"}});
  cases.push_back({"no rows",
                   Array::cell(0, 2, {}),
                   1,
                   {"argument 1 (sum2Maps)", "at least one row (templates) and one column",
                    "a 0 x 2 cell array"}});
  cases.push_back(
      {"no columns", Array::cell(3, 0, {}), 1, {"argument 1 (sum2Maps)", "a 3 x 0 cell array"}});
  {
    // Both maps hold six elements, so a comparison of element counts would miss the fault. The
    // message takes the 3 x 2 size of template 1 as expected and names template 0's cell as the
    // one that differs.
    std::vector<Array> cells;
    cells.push_back(Array::singles(2, 3, std::vector<float>(6, 1)));
    cells.push_back(Array::singles(3, 2, std::vector<float>(6, 1)));
    cases.push_back(
        {"unequal maps",
         Array::cell(2, 1, std::move(cells)),
         1,
         {"argument 1 (sum2Maps)", "a 3 x 2 array in row 0, column 0", "a 2 x 3 single array"}});
  }
  // Column 0 holds proper 3 x 3 maps, so the message has to name column 1.
  cases.push_back({"map without rows",
                   scene(2, {3, 0}, {3, 4}, 1),
                   1,
                   {"argument 1 (sum2Maps)", "at least one row and one column in column 1",
                    "a 0 x 4 single array"}});
  for (const Case& c : cases) {
    const CallResult r = matchPeaks(c.maps, c.radius, 0);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.results.empty()) << c.what;
    // Fragments are matched, not the whole text, so the wording between them may change.
    for (const auto& part : c.parts)
      EXPECT_NE(r.error.find(part), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(MatchPeaksEntry, ListIsEmptiedOnEveryCallAndArgumentsStayAsTheyWere) {
  const Array many = scene(2, {10}, {10}, 3.0f);
  // The copy has to be taken before the call, or a write into the argument would go unnoticed.
  const Array before = many.clone();
  const CallResult a = matchPeaks(many, 1, 0);
  ASSERT_TRUE(succeeded(a));
  // Two templates tie on every cell, but a reference cell keeps one best score, so 10 x 10 cells
  // give 100 detections and not 200. Detections left over from this call would show up in the
  // single column expected of the next one.
  EXPECT_EQ(colsOf(a.results[0].get()), 100u);
  EXPECT_TRUE(sameContents(many.get(), before.get()));
  const CallResult b = matchPeaks(scene(1, {1}, {1}, 4.0f), 1, 0);
  ASSERT_TRUE(succeeded(b));
  EXPECT_EQ(singlesOf(b.results[0].get()), (std::vector<float>{0, 0, 0, 0, 4}));
}

TEST(MatchPeaksEntry, BothEditionsGiveTheSameDetections) {
  std::vector<std::vector<float>> values;
  // Heights 7 and 13 against a reference of 20 give the uneven scales 0.35 and 0.65, so rounding
  // of positions is compared between the editions too. Seeds 40 to 48 give each map its own
  // values.
  const std::vector<std::size_t> h = {7, 13, 20}, w = {9, 15, 24};
  for (std::size_t iR = 0; iR < 3; ++iR)
    for (std::uint32_t iT = 0; iT < 3; ++iT)
      values.push_back(
          randomSingles(h[iR] * w[iR], 40 + iT + 3 * static_cast<std::uint32_t>(iR), -3, 3));
  const Array maps = scene(3, h, w, 0, values);
  const CallResult a = matchPeaks(maps, 2, -1, "edition64");
  const CallResult b = matchPeaks(maps, 2, -1, "edition32");
  ASSERT_TRUE(succeeded(a));
  ASSERT_TRUE(succeeded(b));
  // Guards against a comparison of two empty or nearly empty lists, which would agree without
  // proving much.
  EXPECT_GT(colsOf(a.results[0].get()), 10u);
  EXPECT_TRUE(sameContents(a.results[0].get(), b.results[0].get()));
}

}  // namespace
}  // namespace vx::test
