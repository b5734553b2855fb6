/*
 * Calls vx_BestMatch through the test host, as an outside caller would, and checks the shapes,
 * classes, values and error texts that come back. Small builders make the cell arrays of neighbour
 * lists, maps and sizes; bestMatch adds the two scalar arguments and makes the call. The tests
 * then read the returned slots by position: maxima, winning shifts, winning templates, shift table
 * and detections. Expected numbers are worked out by hand from tiny maps, often with shiftRange 0,
 * which leaves the single shift 0. Later tests cover which fault is reported when several are
 * present, and that inputs stay unchanged.
 */
#include <gtest/gtest.h>

#include <limits>

#include "test_support.hpp"

namespace vx::test {
namespace {

// Expected texts for a wrong class in argument 1, 2 and 4 respectively. The first and third agree
// up to the word "required", so only their endings tell which argument was refused.
const std::string kInt32Lists = "warning !! int32 data type required.";
const std::string kSingle = "warning !! single precision required.";
const std::string kInt32Sizes = "warning !! int32 data type required for sizeTemplates";

// Slots are counted from 0 in the results but arguments from 1 in the messages. The two scalars
// are named locals because the call takes pointers, which must stay valid until it returns.
CallResult bestMatch(const Array& lists, const Array& maps, double shiftRange, const Array& sizes,
                     double subsample, int nout = 5) {
  const Array r = Array::scalar(shiftRange), s = Array::scalar(subsample);
  return defaultHost().call("vx_BestMatch", {&lists, &maps, &r, &sizes, &s}, nout);
}

// One int32 row per template, in the linear order of the cells. An empty inner vector becomes a 1
// x 0 int32 array, a valid list without neighbours; that differs from a cell holding a
// default-constructed Array, which the error tests use as an empty cell.
Array lists(std::size_t rows, std::size_t cols, const std::vector<std::vector<std::int32_t>>& l) {
  std::vector<Array> cells;
  for (const auto& v : l) cells.push_back(Array::int32s(1, v.size(), v));
  return Array::cell(rows, cols, std::move(cells));
}

Array sizes(const std::vector<std::int32_t>& s) { return Array::int32s(s.size(), 1, s); }

// Each map has its own seed, 11 plus its index, so maps differ from one another while every run
// sees the same values.
Array randomMaps(std::size_t cells, std::size_t h, std::size_t w) {
  std::vector<std::vector<float>> values;
  for (std::size_t m = 0; m < cells; ++m)
    values.push_back(randomSingles(h * w, 11 + static_cast<std::uint32_t>(m), -5, 5));
  return singleMapCells(1, cells, h, w, values);
}

TEST(BestMatchEntry, ResultShapesClassesAndShiftTable) {
  // Two templates as a 2 x 1 cell array; argument 2 has a third cell that
  // is not looked at (not even class-tested).
  const Array l = lists(2, 1, {{1}, {0}});
  std::vector<Array> cells;
  cells.push_back(Array::singles(5, 4, randomSingles(20, 1, 0, 1)));
  cells.push_back(Array::singles(5, 4, randomSingles(20, 2, 0, 1)));
  cells.push_back(Array::doubles(1, 1, {1}));
  const Array maps = Array::cell(1, 3, std::move(cells));
  // Five rows at a step of 2 must give 2 anchor rows, not 3: the incomplete last step is dropped.
  const CallResult r = bestMatch(l, maps, 0.1, sizes({20, 20}), 2.7);
  ASSERT_TRUE(succeeded(r));
  ASSERT_EQ(r.results.size(), 5u);
  // The per-template slots are 1 x nT rows even though the lists came in as a 2 x 1 column.
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(rowsOf(r.results[slot].get()), 1u);
    EXPECT_EQ(colsOf(r.results[slot].get()), 2u);
    const mxArray* first = cellOf(r.results[slot].get(), 1);
    EXPECT_EQ(classOf(first), slot == 0 ? mxSINGLE_CLASS : mxINT32_CLASS);
    EXPECT_EQ(rowsOf(first), 2u);  // subsample 2.7 is read as 2
    EXPECT_EQ(colsOf(first), 2u);
  }
  const mxArray* table = r.results[3].get();
  EXPECT_EQ(classOf(table), mxSINGLE_CLASS);
  ASSERT_EQ(rowsOf(table), 25u);
  ASSERT_EQ(colsOf(table), 2u);
  const std::vector<float> t = singlesOf(table);
  // With size 20 the step is 0.05, and 0.1 is exactly twice that in single as well. The additions
  // from -0.1 therefore land on these values without rounding, the last one still passes the test
  // against shiftRange, and exact comparison is valid.
  const std::vector<float> axis = {-0.1f, -0.05f, 0.0f, 0.05f, 0.1f};
  // The table is stored column by column, so row shifts fill the first 25 entries and column
  // shifts the next 25. For s = 7 the row shift is axis[2] = 0 and the column shift is axis[1] =
  // -0.05.
  for (std::size_t s = 0; s < 25; ++s) {
    EXPECT_EQ(t[s], axis[s % 5]);
    EXPECT_EQ(t[25 + s], axis[s / 5]);
  }
  EXPECT_EQ(classOf(r.results[4].get()), mxSINGLE_CLASS);
  EXPECT_EQ(rowsOf(r.results[4].get()), 4u);
}

TEST(BestMatchEntry, DetectionsAreColumnsOfRowColTemplateScore) {
  // shiftRange 0: every anchor not taken over is a detection.
  const Array maps = singleMapCells(1, 2, 2, 1, {{-2.7f, 1.0f}, {3.9f, 0.5f}});
  const CallResult r = bestMatch(lists(1, 2, {{1}, {}}), maps, 0, sizes({20, 20}), 1);
  ASSERT_TRUE(succeeded(r));
  // Template 0 takes 3.9 at row 0 from template 1 and keeps 1.0 at row 1.
  EXPECT_EQ(singlesOf(cellOf(r.results[0].get(), 0)), (std::vector<float>{3.9f, 1.0f}));
  EXPECT_EQ(int32sOf(cellOf(r.results[2].get(), 0)), (std::vector<std::int32_t>{1, 0}));
  ASSERT_EQ(colsOf(r.results[4].get()), 3u);
  // Detections come out template by template, so the one of template 0 is first. Its row 0 is
  // absent because the merge put template 1 there. Scores are truncated: 3.9 gives 3 and 0.5 gives
  // 0.
  EXPECT_EQ(singlesOf(r.results[4].get()),
            (std::vector<float>{1, 0, 0, 1, /**/ 0, 0, 1, 3, /**/ 1, 0, 1, 0}));
  // A -2.7 that wins is reported with score -2.
  const CallResult n =
      bestMatch(lists(1, 1, {{}}), singleMapCells(1, 1, 1, 1, {{-2.7f}}), 0, sizes({20}), 1);
  ASSERT_TRUE(succeeded(n));
  EXPECT_EQ(singlesOf(n.results[4].get()), (std::vector<float>{0, 0, 0, -2}));
}

// A negative range makes the axis start at +0.2, already above the end of -0.2, so there are no
// shifts. Every maximum keeps its initial -1e10, and detection must return before looking up a
// shift index in the empty table.
TEST(BestMatchEntry, NothingFoundGivesFourByZero) {
  const CallResult r = bestMatch(lists(1, 1, {{0}}), randomMaps(1, 6, 6), -0.2, sizes({20}), 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(rowsOf(r.results[4].get()), 4u);
  EXPECT_EQ(colsOf(r.results[4].get()), 0u);
  EXPECT_EQ(rowsOf(r.results[3].get()), 0u);
  EXPECT_EQ(colsOf(r.results[3].get()), 2u);
  EXPECT_EQ(singlesOf(cellOf(r.results[0].get(), 0)), std::vector<float>(36, -1e10f));
}

TEST(BestMatchEntry, AnAnchorNoShiftReachedSaturatesItsScore) {
  // A NaN at the anchor with shiftRange 0: the value stays -1e10 and the
  // template still names itself there.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CallResult r =
      bestMatch(lists(1, 1, {{}}), singleMapCells(1, 1, 1, 1, {{nan}}), 0, sizes({5}), 1);
  ASSERT_TRUE(succeeded(r));
  // The lower 32-bit limit is a power of two, hence exact in single, so equality can be tested
  // after the conversion.
  EXPECT_EQ(singlesOf(r.results[4].get()), (std::vector<float>{0, 0, 0, -2147483648.0f}));
}

// The first call yields 16 detections, since any value from the random maps beats -1e10 and there
// are no neighbours to take over. Entries kept from it would show up as extra columns in the
// second call's result.
TEST(BestMatchEntry, ListIsEmptiedOnEveryCall) {
  const Array l = lists(1, 1, {{}});
  const CallResult many = bestMatch(l, randomMaps(1, 4, 4), 0, sizes({20}), 1);
  ASSERT_TRUE(succeeded(many));
  EXPECT_EQ(colsOf(many.results[4].get()), 16u);
  const CallResult one = bestMatch(l, singleMapCells(1, 1, 1, 1, {{7.5f}}), 0, sizes({20}), 1);
  ASSERT_TRUE(succeeded(one));
  EXPECT_EQ(singlesOf(one.results[4].get()), (std::vector<float>{0, 0, 0, 7}));
}

TEST(BestMatchEntry, ClassMessagesInTheirOrder) {
  const Array goodMaps = randomMaps(2, 3, 3);
  // The wrong class sits in the second cell, so a test of the first cell alone would miss it.
  const Array doubleMaps = Array::cell(1, 2, [] {
    std::vector<Array> c;
    c.push_back(Array::singles(1, 1, {1}));
    c.push_back(Array::doubles(1, 1, {1}));
    return c;
  }());
  const Array doubleList = Array::cell(1, 2, [] {
    std::vector<Array> c;
    c.push_back(Array::doubles(1, 1, {1}));
    c.push_back(Array::int32s(1, 1, {0}));
    return c;
  }());
  const Array goodLists = lists(1, 2, {{1}, {0}});
  const Array doubleSizes = Array::doubles(2, 1, {20, 20});
  // Argument 1 decides even when 2 and 4 are also wrong.
  EXPECT_TRUE(failedWith(bestMatch(doubleList, doubleMaps, 0.1, doubleSizes, 1), kInt32Lists));
  // Each call repairs one more argument, which exposes the next message in the order 1, 2, 4.
  EXPECT_TRUE(failedWith(bestMatch(goodLists, doubleMaps, 0.1, doubleSizes, 1), kSingle));
  EXPECT_TRUE(failedWith(bestMatch(goodLists, goodMaps, 0.1, doubleSizes, 1), kInt32Sizes));
}

// Two faults at once: a class test and a fault found while reading or by a
// safety check. The class test's text decides, wherever the other fault lies.
TEST(BestMatchEntry, TwoFaultsAtOnceTheClassTestDecides) {
  struct Case {
    const char* what;
    Array lists, maps, sizes;
    double subsample;
    std::string message;
  };
  // The empty cell comes first, so the class test has to go on past it and reach the double cell
  // before anything is reported.
  const auto emptyThenDouble = [] {
    std::vector<Array> c;
    c.emplace_back();
    c.push_back(Array::doubles(1, 1, {0}));
    return Array::cell(1, 2, std::move(c));
  };
  std::vector<Case> cases;
  cases.push_back({"an empty cell before a double cell in argument 1", emptyThenDouble(),
                   randomMaps(2, 2, 2), sizes({20, 20}), 1, kInt32Lists});
  cases.push_back({"argument 2 not a cell array, argument 4 double", lists(1, 2, {{1}, {0}}),
                   Array::singles(2, 2, {1, 2, 3, 4}), Array::doubles(2, 1, {20, 20}), 1,
                   kInt32Sizes});
  cases.push_back({"argument 1 not a cell array, argument 4 double", Array::int32s(1, 1, {0}),
                   randomMaps(1, 2, 2), Array::doubles(1, 1, {20}), 1, kInt32Sizes});
  cases.push_back({"argument 2 with fewer cells than templates, argument 4 double",
                   lists(1, 3, {{}, {}, {}}), randomMaps(2, 2, 2),
                   Array::doubles(3, 1, {20, 20, 20}), 1, kInt32Sizes});
  // Index 9 with a single template, a size of 0 and a subsample of 0 are all faults in value, yet
  // the class of argument 4 must be reported ahead of them.
  cases.push_back({"neighbour out of range and subsample 0, argument 4 double", lists(1, 1, {{9}}),
                   randomMaps(1, 2, 2), Array::doubles(1, 1, {0}), 0, kInt32Sizes});
  cases.push_back({"subsample beyond 32 bits, argument 4 double", lists(1, 1, {{0}}),
                   randomMaps(1, 2, 2), Array::doubles(1, 1, {20}), 1e10, kInt32Sizes});
  for (const Case& c : cases) {
    EXPECT_TRUE(failedWith(bestMatch(c.lists, c.maps, 0.1, c.sizes, c.subsample), c.message))
        << c.what;
  }
}

// Each case breaks one rule and lists fragments that must all occur in the message; the wording
// between them is left free. Cells and entries are numbered from 0 there.
TEST(BestMatchEntry, SafetyErrorsNameArgumentExpectedAndFound) {
  struct Case {
    const char* what;
    Array lists, maps, sizes;
    double shiftRange, subsample;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases;
  // With two templates the valid indices are 0 and 1, so 2 is the smallest one too large.
  cases.push_back({"neighbour index nT",
                   lists(1, 2, {{1}, {2}}),
                   randomMaps(2, 3, 3),
                   sizes({20, 20}),
                   0.1,
                   1,
                   {"vx_BestMatch", "argument 1 (neighbourTemplates)", "from 0 to 1",
                    "found 2 in cell 1, entry 0"}});
  cases.push_back({"negative neighbour index",
                   lists(1, 2, {{0, -1}, {}}),
                   randomMaps(2, 3, 3),
                   sizes({20, 20}),
                   0.1,
                   1,
                   {"argument 1 (neighbourTemplates)", "found -1 in cell 0, entry 1"}});
  {
    std::vector<Array> c;
    c.push_back(Array::int32s(1, 1, {0}));
    c.emplace_back();
    cases.push_back({"empty list cell",
                     Array::cell(1, 2, std::move(c)),
                     randomMaps(2, 3, 3),
                     sizes({20, 20}),
                     0.1,
                     1,
                     {"argument 1 (neighbourTemplates)", "cell 1", "an empty cell"}});
  }
  cases.push_back({"too few maps",
                   lists(1, 3, {{}, {}, {}}),
                   randomMaps(2, 3, 3),
                   sizes({20, 20, 20}),
                   0.1,
                   1,
                   {"argument 2 (sum2Maps)", "at least 3 cells", "found 2 cells"}});
  {
    std::vector<Array> c;
    c.emplace_back();
    c.push_back(Array::singles(1, 1, {1}));
    cases.push_back({"empty map cell",
                     lists(1, 2, {{}, {}}),
                     Array::cell(1, 2, std::move(c)),
                     sizes({20, 20}),
                     0.1,
                     1,
                     {"argument 2 (sum2Maps)", "cell 0", "an empty cell"}});
  }
  {
    // Both maps hold two elements, so only comparing heights and widths separates them. The
    // required size is that of cell 1, and cell 0 is the one reported as different.
    std::vector<Array> c;
    c.push_back(Array::singles(2, 1, {1, 2}));
    c.push_back(Array::singles(1, 2, {1, 2}));
    cases.push_back({"unequal maps",
                     lists(1, 2, {{}, {}}),
                     Array::cell(1, 2, std::move(c)),
                     sizes({20, 20}),
                     0.1,
                     1,
                     {"argument 2 (sum2Maps)", "a 1 x 2 array in cell 0", "a 2 x 1 single array"}});
  }
  cases.push_back({"short sizes",
                   lists(1, 3, {{}, {}, {}}),
                   randomMaps(3, 3, 3),
                   sizes({20, 20}),
                   0.1,
                   1,
                   {"argument 4 (sizeTemplates)", "at least 3 elements", "a 2 x 1 int32 array"}});
  // Even without templates one size is needed, because the shift table is still built and its step
  // is 1 divided by a size.
  cases.push_back({"no sizes at all",
                   lists(0, 0, {}),
                   Array::cell(0, 0, {}),
                   Array::int32s(0, 0, {}),
                   0.1,
                   1,
                   {"argument 4 (sizeTemplates)", "at least 1 elements"}});
  cases.push_back({"size 0 first",
                   lists(1, 2, {{}, {}}),
                   randomMaps(2, 3, 3),
                   sizes({0, 20}),
                   0.1,
                   1,
                   {"argument 4 (sizeTemplates)", "at least 1", "found 0"}});
  // The fraction is dropped before the range test, so 0.9 is reported as 0.
  cases.push_back({"subsample 0.9",
                   lists(1, 1, {{}}),
                   randomMaps(1, 3, 3),
                   sizes({20}),
                   0.1,
                   0.9,
                   {"argument 5 (subsample)", "at least 1", "found 0"}});
  // 46340 squared is 2147395600, which fits the signed 32-bit shift count, while 46341 squared
  // does not. At -1e9 neighbouring singles are 64 apart, so adding the step of 1 changes nothing
  // and the accumulation would not end by itself; the limit in countAxisShifts is what stops such
  // a count.
  cases.push_back({"huge window",
                   lists(1, 1, {{}}),
                   randomMaps(1, 3, 3),
                   sizes({1}),
                   1e9,
                   1,
                   {"argument 3 (shiftRange)", "at most 46340 shifts per axis"}});
  for (const Case& c : cases) {
    const CallResult r = bestMatch(c.lists, c.maps, c.shiftRange, c.sizes, c.subsample);
    EXPECT_FALSE(r.ok) << c.what;
    // A refused call must not hand back partial results.
    EXPECT_TRUE(r.results.empty()) << c.what;
    for (const auto& part : c.parts)
      EXPECT_NE(r.error.find(part), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(BestMatchEntry, NoTemplatesGivesEmptyResults) {
  const CallResult r = bestMatch(lists(0, 0, {}), Array::cell(0, 0, {}), 0.1, sizes({20}), 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(colsOf(r.results[0].get()), 0u);
  EXPECT_EQ(rowsOf(r.results[3].get()), 25u);
  EXPECT_EQ(colsOf(r.results[4].get()), 0u);
}

TEST(BestMatchEntry, ArgumentsAreNeverChangedAndFewerSlotsAreRespected) {
  // The merge works in place, so template 1 can receive a value of template 2 through template 0,
  // although 2 is not in its own list. The result thus depends on the merge order.
  const Array l = lists(1, 3, {{1, 2}, {0}, {}});
  const Array maps = randomMaps(3, 8, 8);
  const Array s = sizes({20, 30, 40});
  // Deep comparison needs copies taken before the first call; the originals are checked against
  // them afterwards.
  const Array before[] = {l.clone(), maps.clone(), s.clone()};
  const CallResult r = bestMatch(l, maps, 0.1, s, 2, 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(r.results.size(), 1u);
  EXPECT_TRUE(sameContents(l.get(), before[0].get()));
  EXPECT_TRUE(sameContents(maps.get(), before[1].get()));
  EXPECT_TRUE(sameContents(s.get(), before[2].get()));
  // The 32-bit edition gives the same results.
  const CallResult a = bestMatch(l, maps, 0.1, s, 2);
  const Array rr = Array::scalar(0.1), ss = Array::scalar(2);
  // The call is written out because bestMatch always uses the default host. Both editions get the
  // same arguments, and all five slots must agree.
  const CallResult b = hostFor("edition32").call("vx_BestMatch", {&l, &maps, &rr, &s, &ss}, 5);
  ASSERT_TRUE(succeeded(a));
  ASSERT_TRUE(succeeded(b));
  for (int slot = 0; slot < 5; ++slot)
    EXPECT_TRUE(sameContents(a.results[slot].get(), b.results[slot].get())) << slot;
}

}  // namespace
}  // namespace vx::test
