/*
 * Runs the module through a test host exactly as a caller would and checks shapes, classes, values
 * and error texts of what comes back. Result slot 0 holds the MAX1 maps, slot 1 the winning shift
 * indices, and slots 2 to 4 the row, column and orientation parts of the shift tables. Inputs are
 * built by two helpers, one that fills a cell array with random single maps and one that wraps the
 * scalars and makes the call. Successful calls are checked first, then faulty input, where the
 * order of the module's checks decides which message appears.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

// numOrient and the maps come in as ready arrays, so a test can pass a wrong type there; the other
// three are wrapped here. nout is the number of result slots asked for.
CallResult pool(const Array& numOrient, const Array& maps, double along, double ori, double sub,
                int nout = 5) {
  const Array a = Array::scalar(along), o = Array::scalar(ori), s = Array::scalar(sub);
  return defaultHost().call("vx_PeakPool", {&numOrient, &maps, &a, &o, &s}, nout);
}

// Map m is filled from seed + m, so the maps of one call differ while the same arguments give the
// same input again.
Array maps(std::size_t cells, std::size_t h, std::size_t w, std::uint32_t seed = 1) {
  std::vector<std::vector<float>> values;
  for (std::size_t m = 0; m < cells; ++m)
    values.push_back(randomSingles(h * w, seed + static_cast<std::uint32_t>(m), 0, 1));
  return singleMapCells(1, cells, h, w, values);
}

TEST(PeakPoolEntry, ResultShapesAndClasses) {
  // Five cells with two orientations: two scales, cells 0 to 3 pooled.
  const Array sum1 = maps(5, 6, 4);
  // 2.9 is truncated to 2, so 5 / 2 gives two whole scales and the fifth cell is left out. With
  // subsample 2 a 6 x 4 map pools to 3 x 2.
  const CallResult r = pool(Array::scalar(2.9), sum1, 1, 1, 2);
  ASSERT_TRUE(succeeded(r));
  ASSERT_EQ(r.results.size(), 5u);
  for (int slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(rowsOf(r.results[slot].get()), 1u);
    EXPECT_EQ(colsOf(r.results[slot].get()), 4u);
    const mxArray* first = cellOf(r.results[slot].get(), 0);
    EXPECT_EQ(classOf(first), slot == 0 ? mxSINGLE_CLASS : mxINT32_CLASS);
    EXPECT_EQ(rowsOf(first), 3u);
    EXPECT_EQ(colsOf(first), 2u);
  }
  // The tables come as a column of cells, one per pooled map, while the map slots above are rows.
  for (int slot = 2; slot < 5; ++slot) {
    EXPECT_EQ(rowsOf(r.results[slot].get()), 4u);
    EXPECT_EQ(colsOf(r.results[slot].get()), 1u);
    const mxArray* table = cellOf(r.results[slot].get(), 3);
    EXPECT_EQ(classOf(table), mxINT32_CLASS);
    EXPECT_EQ(rowsOf(table), 9u);  // (2*1+1)*(2*1+1)
    EXPECT_EQ(colsOf(table), 1u);
  }
  // Map 3 is orientation 1 of scale 1: its shift orientations are 1, 0, 0.
  EXPECT_EQ(int32sOf(cellOf(r.results[4].get(), 3))[1], 0);
}

TEST(PeakPoolEntry, MapsOfNoElementsWithAHugeSidePoolAtOnce) {
  // A 2147483647 x 0 map: the row bound of the backward shift is 2^31.
  for (const auto& [rows, cols] :
       {std::pair<std::size_t, std::size_t>{2147483647, 0}, {0, 2147483647}}) {
    std::vector<Array> one;
    one.push_back(Array::zeros(mxSINGLE_CLASS, rows, cols));
    const Array sum1 = Array::cell(1, 1, std::move(one));
    const CallResult r = pool(Array::scalar(1), sum1, 1, 0, 1);
    ASSERT_TRUE(succeeded(r));
    const mxArray* max1 = cellOf(r.results[0].get(), 0);
    EXPECT_EQ(rowsOf(max1), rows);
    EXPECT_EQ(colsOf(max1), cols);
    // The tables are filled even though there is nothing to pool. The zero shift comes first, and
    // as only a strictly greater value replaces the best one, a tie stays with the unshifted
    // pixel.
    EXPECT_EQ(int32sOf(cellOf(r.results[2].get(), 0)), (std::vector<std::int32_t>{0, -1, 1}));
  }
}

TEST(PeakPoolEntry, EveryScaleGetsItsOwnCopyOfTheOrientationsTables) {
  // Three orientations, two scales: cells o and o + 3 hold equal tables.
  const CallResult r = pool(Array::scalar(3), maps(6, 5, 5), 2, 1, 1);
  ASSERT_TRUE(succeeded(r));
  for (int slot = 2; slot < 5; ++slot) {
    for (std::size_t o = 0; o < 3; ++o) {
      const mxArray* first = cellOf(r.results[slot].get(), o);
      const mxArray* second = cellOf(r.results[slot].get(), o + 3);
      // The kernel keeps one table per orientation, but each result cell must hold an array of its
      // own: the pointers differ while the contents agree.
      EXPECT_NE(first, second);
      EXPECT_TRUE(sameContents(first, second)) << "slot " << slot << " orientation " << o;
    }
  }
  // Guards the equalities above against passing merely because all tables are alike: each table
  // starts with its own orientation, here 0 and 1.
  EXPECT_FALSE(sameContents(cellOf(r.results[4].get(), 0), cellOf(r.results[4].get(), 1)));
}

// Every fraction is chosen so that rounding to nearest would show: 2.9 would become 3
// orientations, 1.9 a span of 2, 0.7 a span of 1 and 1.5 a subsample of 2.
TEST(PeakPoolEntry, ScalarsAreTruncated) {
  const Array sum1 = maps(2, 4, 4);
  const CallResult a = pool(Array::scalar(2), sum1, 1, 0, 1.5);
  const CallResult b = pool(Array::scalar(2.9), sum1, 1.9, 0.7, 1);
  ASSERT_TRUE(succeeded(a));
  ASSERT_TRUE(succeeded(b));
  for (int slot = 0; slot < 5; ++slot)
    EXPECT_TRUE(sameContents(a.results[slot].get(), b.results[slot].get()));
}

// 2 / 3 gives zero whole scales, which is a valid call and not an error. The empty results keep
// their direction: 1 x 0 for maps, 0 x 1 for tables.
TEST(PeakPoolEntry, MoreOrientationsThanCellsGivesEmptyCellArrays) {
  const CallResult r = pool(Array::scalar(3), maps(2, 4, 4), 1, 0, 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(rowsOf(r.results[0].get()), 1u);
  EXPECT_EQ(colsOf(r.results[0].get()), 0u);
  EXPECT_EQ(rowsOf(r.results[2].get()), 0u);
  EXPECT_EQ(colsOf(r.results[2].get()), 1u);
}

TEST(PeakPoolEntry, DoubleCellAnywhereEndsTheCallBeforeAnyResult) {
  for (std::size_t bad : {0u, 2u, 4u}) {  // cell 4 lies beyond the pooled cells
    std::vector<Array> cells;
    for (std::size_t m = 0; m < 5; ++m)
      cells.push_back(m == bad ? Array::doubles(2, 2, {1, 2, 3, 4})
                               : Array::singles(2, 2, {1, 2, 3, 4}));
    const Array sum1 = Array::cell(1, 5, std::move(cells));
    EXPECT_TRUE(
        failedWith(pool(Array::scalar(2), sum1, 1, 0, 1), "warning !! single precision required."))
        << "bad cell " << bad;
  }
}

// Two faults at once: a double cell in argument 2 and a fault found while
// reading or by a safety check. The class message decides.
TEST(PeakPoolEntry, TwoFaultsAtOnceTheClassTestDecides) {
  const auto withDouble = [](bool emptyFirst) {
    std::vector<Array> cells;
    if (emptyFirst) cells.emplace_back();
    cells.push_back(Array::singles(1, 1, {1}));
    cells.push_back(Array::doubles(1, 1, {1}));
    // Taken before the call because the order in which arguments are evaluated is unspecified: the
    // size could otherwise be read from a vector already moved from.
    const std::size_t count = cells.size();
    return Array::cell(count, 1, std::move(cells));
  };
  struct Case {
    const char* what;
    double numOrient, along, ori, sub;
    bool emptyFirst;
  };
  const std::vector<Case> cases = {
      {"numOrient beyond 32 bits", 1e10, 1, 0, 1, false},
      {"numOrient 0 and an empty cell first", 0, 1, 0, 1, true},
      {"alongSpan beyond 32 bits", 1, 3e9, 0, 1, false},
      {"oriSpan above numOrient", 1, 1, 5, 1, false},
      {"subsample 0", 1, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(failedWith(
        pool(Array::scalar(c.numOrient), withDouble(c.emptyFirst), c.along, c.ori, c.sub),
        "warning !! single precision required."))
        << c.what;
  }
}

TEST(PeakPoolEntry, SafetyErrorsNameArgumentExpectedAndFound) {
  struct Case {
    double numOrient, along, ori, sub;
    std::vector<std::string> parts;
  };
  // The limits apply after truncation, so 0.5 is reported as 0. The upper limit of oriSpan is
  // numOrient itself, hence "at most 2" for the value 3.
  const std::vector<Case> cases = {
      {0.5, 1, 0, 1, {"vx_PeakPool", "argument 1 (numOrient)", "at least 1", "found 0"}},
      {2, -1, 0, 1, {"argument 3 (alongSpan)", "at least 0", "found -1"}},
      {2, 1, -1, 1, {"argument 4 (oriSpan)", "at least 0"}},
      {2, 1, 3, 1, {"argument 4 (oriSpan)", "at most 2", "found 3"}},
      {2, 1, 0, 0, {"argument 5 (subsample)", "at least 1", "found 0"}},
      {2, 1, 0, 1e12, {"argument 5 (subsample)", "32-bit range"}},
  };
  const Array sum1 = maps(2, 4, 4);
  for (const Case& c : cases) {
    const CallResult r = pool(Array::scalar(c.numOrient), sum1, c.along, c.ori, c.sub);
    ASSERT_FALSE(r.ok);
    for (const auto& part : c.parts) EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
  }
}

TEST(PeakPoolEntry, EmptyAndUnequalCellsAreRejected) {
  std::vector<Array> withHole;
  withHole.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  withHole.emplace_back();
  withHole.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  // Cells are counted from 0 in the message, so "cell 1" is the hole in the middle.
  EXPECT_TRUE(
      failedMentioning(pool(Array::scalar(1), Array::cell(1, 3, std::move(withHole)), 0, 0, 1),
                       {"argument 2 (sum1Maps)", "cell 1", "an empty cell"}));
  std::vector<Array> unequal;
  unequal.push_back(Array::singles(3, 1, {1, 2, 3}));
  unequal.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  EXPECT_TRUE(
      failedMentioning(pool(Array::scalar(1), Array::cell(1, 2, std::move(unequal)), 0, 0, 1),
                       {"argument 2 (sum1Maps)", "a 2 x 2 array", "a 3 x 1 single array"}));
  EXPECT_TRUE(failedMentioning(pool(Array::scalar(1), Array::scalar(3), 0, 0, 1),
                               {"argument 2 (sum1Maps)", "a cell array"}));
}

TEST(PeakPoolEntry, TooFewArgumentsIsAnErrorNotACrash) {
  const Array n = Array::scalar(1);
  const Array sum1 = maps(1, 2, 2);
  // Calls the host directly, since the helper always passes five arguments. The message names the
  // first one missing.
  const CallResult r = defaultHost().call("vx_PeakPool", {&n, &sum1}, 5);
  EXPECT_TRUE(failedMentioning(r, {"argument 3 (alongSpan)", "only 2 arguments"}));
}

TEST(PeakPoolEntry, ArgumentsAreNeverChangedAndFewerSlotsAreRespected) {
  const Array sum1 = maps(4, 8, 8);
  // A deep copy taken before the call; comparing the input with itself afterwards would prove
  // nothing.
  const Array before = sum1.clone();
  const CallResult r = pool(Array::scalar(4), sum1, 2, 1, 2, 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(r.results.size(), 1u);
  EXPECT_TRUE(sameContents(sum1.get(), before.get()));
  // Asked for alone, the MAX1 maps are those of the full call.
  const CallResult full = pool(Array::scalar(4), sum1, 2, 1, 2);
  ASSERT_TRUE(succeeded(full));
  // The kernel can pool without keeping a trace, and that path must give the same values as the
  // one that records it.
  EXPECT_TRUE(sameContents(r.results[0].get(), full.results[0].get()));
}

}  // namespace
}  // namespace vx::test
