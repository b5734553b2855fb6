/*
 * Drives the module through its MEX entry, so argument reading, checks and kernel run together as
 * a caller meets them. A test fills an Args with plain doubles, builds maps and a histogram, and
 * hands them to bins, which passes them on in the entry's argument order. As the module returns
 * nothing, outcomes are read back from the arrays passed in, and a successful call changes the
 * input of the next one. For refused calls, clones taken beforehand show that the checks come
 * before the first write. Expected histograms are densities: earlier contents plus counts, divided
 * by values counted times bin width.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.hpp"

namespace vx::test {
namespace {

constexpr const char* kModule = "vx_ValueBins";

// The fields are doubles, even for counts, so that a test can pass fractions and values beyond 32
// bits. With the defaults a 3 x 3 map has a 2 x 2 interior and the divisor is 4 * 0.25 = 1, so
// densities read as plain counts.
struct Args {
  double cellRows = 1, cellCols = 1, border = 0, mapHeight = 3, mapWidth = 3, binWidth = 0.25,
         numBins = 5, saturation = 1;
};

CallResult bins(const Args& a, const Array& maps, const Array& histogram,
                const std::string& edition = "edition64") {
  // The call takes addresses, so every scalar needs a named local that lives until it returns.
  const Array cr = Array::scalar(a.cellRows), cc = Array::scalar(a.cellCols),
              b = Array::scalar(a.border), h = Array::scalar(a.mapHeight),
              w = Array::scalar(a.mapWidth), bw = Array::scalar(a.binWidth),
              n = Array::scalar(a.numBins), s = Array::scalar(a.saturation);
  return hostFor(edition).call(kModule, {&cr, &cc, &maps, &b, &h, &w, &bw, &n, &histogram, &s}, 0);
}

// The values run down the columns, as the kernel reads them: with 3 rows, values[3] is row 0 of
// column 1.
Array oneMap(std::vector<float> values, std::size_t rows = 3, std::size_t cols = 3) {
  return singleMapCells(1, 1, rows, cols, {values});
}

// 3 x 3, border 0: (0,0), (1,0), (0,1), (1,1) are counted.
const std::vector<float> kMap = {0, 100, 70, 0.5f, -100, 70, 70, 70, 70};

// The aliases are taken before the call and share its data, so reading through them tells a write
// in place from a write into a fresh copy.
TEST(ValueBinsEntry, SaturatesTheMapsAndFillsTheHistogramWhereTheyLie) {
  const Array a = Array::singles(3, 3, kMap);
  const Array aliasMap = Array::sharing(a);
  std::vector<Array> cells;
  cells.push_back(Array::sharing(a));
  const Array maps = Array::cell(1, 1, std::move(cells));
  const Array hist = Array::zeros(mxSINGLE_CLASS, 1, 5);
  const Array aliasHist = Array::sharing(hist);
  const CallResult r = bins(Args{}, maps, hist);
  ASSERT_TRUE(succeeded(r));
  // A MEX function may fill its first output even when none is asked for, so that slot is checked
  // to have stayed empty.
  EXPECT_FALSE(r.results[0]);
  const std::vector<float> m = singlesOf(aliasMap.get());
  EXPECT_EQ(m[0], 0.0f);
  EXPECT_EQ(m[1], 1.0f);   // far above S: exactly S
  EXPECT_EQ(m[4], -1.0f);  // far below: exactly -S
  // The kernel gets this value from exp in double and then rounds to single, so it is compared
  // with std::tanh within a tolerance rather than exactly.
  EXPECT_NEAR(m[3], std::tanh(0.5), 1e-7);
  EXPECT_EQ(m[8], 1.0f);  // saturated though not counted
  // 0 -> bin 0, S -> bin floor(1 / 0.25) = 4, 0.462 -> 1, -S -> bin 0.
  EXPECT_EQ(singlesOf(aliasHist.get()), (std::vector<float>{2.0f, 1.0f, 0, 0, 1.0f}));
  EXPECT_TRUE(sameContents(cellOf(maps.get(), 0), a.get()));
}

// Each case runs three times: the given value must act exactly like the value it should be read
// as, and unlike a near miss. The second comparison proves that the chosen maps can tell the two
// readings apart at all.
TEST(ValueBinsEntry, ScalarsAreReadRoundedOrThroughSingle) {
  // Map values 0 and 100, saturated to 0 and exactly S.
  const std::vector<float> values = {100, 0,   100, 100, 0, 100, 0, 0,
                                     100, 100, 100, 100, 0, 0,   0, 0};
  // Maps and histogram are built afresh for each run because the call overwrites them. The result
  // is the histogram followed by the saturated map, so a difference in either one shows. Eight
  // bins are enough for the largest numBins used here, 5.
  const auto run = [&](const Args& a) {
    const Array maps = oneMap(values, 4, 4);
    const Array hist = Array::zeros(mxSINGLE_CLASS, 1, 8);
    const CallResult r = bins(a, maps, hist);
    EXPECT_TRUE(succeeded(r));
    std::vector<float> out = singlesOf(hist.get());
    for (float v : singlesOf(cellOf(maps.get(), 0))) out.push_back(v);
    return out;
  };
  Args base;
  base.mapHeight = 4;
  base.mapWidth = 4;
  struct Case {
    double Args::*field;
    double given, readAs, wrong;
  };
  const std::vector<Case> cases = {
      // 1 / (0.25 + 1e-12) would floor to 3; in single the width is 0.25.
      {&Args::binWidth, 0.25 + 1e-12, 0.25, 0.25 + 1e-7},
      {&Args::numBins, 2.5, 3, 2},
      {&Args::border, 0.5, 1, 0},
      {&Args::border, -0.5, 0, 1},
      {&Args::mapHeight, 3.5, 4, 3},
      {&Args::numBins, 4.49, 4, 5},
      // 1 + 1e-12 is 1 in single: 100 saturates to exactly 1.
      {&Args::saturation, 1 + 1e-12, 1, 1 + 1e-6},
  };
  for (const Case& c : cases) {
    Args given = base, readAs = base, wrong = base;
    given.*(c.field) = c.given;
    readAs.*(c.field) = c.readAs;
    wrong.*(c.field) = c.wrong;
    const auto g = run(given);
    EXPECT_EQ(g, run(readAs)) << c.given;
    EXPECT_NE(g, run(wrong)) << c.given;
  }
}

// The call succeeds only if cells 2 and 3 are never checked: cell 2 is of class double and cell 3
// is empty, and either is refused when it lies among the cells asked for.
TEST(ValueBinsEntry, CellsAreTakenInLinearOrderAndLaterCellsAreLeftAlone) {
  // A 2 x 2 cell array with cellRows 2, cellCols 1: cells 0 and 1 only.
  std::vector<Array> cells;
  cells.push_back(Array::singles(2, 2, {100, 0, 0, 0}));
  cells.push_back(Array::singles(2, 2, {100, 0, 0, 0}));
  cells.push_back(Array::doubles(1, 1, {5}));
  cells.emplace_back();
  const Array maps = Array::cell(2, 2, std::move(cells));
  const Array before = maps.clone();
  const Array hist = Array::zeros(mxSINGLE_CLASS, 1, 5);
  Args a;
  // cellCols keeps its default of 1, so 2 * 1 = 2 cells are used. A 2 x 2 map with border 0 has
  // only element (0,0) in its interior, which gives one counted value per map.
  a.cellRows = 2;
  a.mapHeight = 2;
  a.mapWidth = 2;
  ASSERT_TRUE(succeeded(bins(a, maps, hist)));
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(singlesOf(cellOf(maps.get(), i))[0], 1.0f);
  for (std::size_t i = 2; i < 4; ++i)
    EXPECT_TRUE(sameContents(cellOf(maps.get(), i), cellOf(before.get(), i)));
  EXPECT_EQ(singlesOf(hist.get()),
            (std::vector<float>{0, 0, 0, 0, 4.0f}));  // two values of S, 2 / (2 * 0.25)
}

// Both cells point at the same data, so 0.5 goes through the curve twice, to about 0.462 and then
// 0.432, before anything is counted. Each cell then counts that one value into bin 0: (1 + 2) / (2
// * 1) = 1.5.
TEST(ValueBinsEntry, SharedCellsAreSaturatedAndCountedOncePerCell) {
  const Array a = Array::singles(2, 2, {0.5f, 0, 0, 0});
  std::vector<Array> cells;
  cells.push_back(Array::sharing(a));
  cells.push_back(Array::sharing(a));
  const Array maps = Array::cell(1, 2, std::move(cells));
  const Array hist = Array::singles(1, 2, {1.0f, 0.0f});  // one count already in bin 0
  Args a2;
  a2.cellCols = 2;
  a2.mapHeight = 2;
  a2.mapWidth = 2;
  a2.binWidth = 1;
  a2.numBins = 2;
  ASSERT_TRUE(succeeded(bins(a2, maps, hist)));
  const float once = static_cast<float>(std::tanh(0.5));
  // The first pass is stored in single before the second reads it, so the expected value starts
  // from the rounded tanh(0.5).
  EXPECT_NEAR(singlesOf(a.get())[0], std::tanh(static_cast<double>(once)), 1e-7);
  EXPECT_EQ(singlesOf(hist.get()), (std::vector<float>{(1.0f + 2.0f) / 2.0f, 0.0f}));
}

// The module neither clears the histogram nor undoes the earlier division: a second call adds raw
// counts to a density and divides the sum again. Here the divisor is 1 both times, which keeps the
// expected numbers whole.
TEST(ValueBinsEntry, ASecondCallSaturatesAgainAndAddsToTheDensity) {
  const Array maps = oneMap({100, 0, 7, 0, 0, 7, 7, 7, 7});
  const Array hist = Array::zeros(mxSINGLE_CLASS, 1, 5);
  ASSERT_TRUE(succeeded(bins(Args{}, maps, hist)));
  EXPECT_EQ(singlesOf(hist.get()), (std::vector<float>{3.0f, 0, 0, 0, 1.0f}));  // 3 / 1 and 1 / 1
  ASSERT_TRUE(succeeded(bins(Args{}, maps, hist)));
  // S becomes tanh(1) = 0.76, bin 3; the density adds (3 + 3) and (1) and (0 + 1).
  EXPECT_NEAR(singlesOf(cellOf(maps.get(), 0))[0], std::tanh(1.0), 1e-7);
  EXPECT_EQ(singlesOf(hist.get()), (std::vector<float>{6.0f, 0, 0, 1.0f, 1.0f}));
}

// The interior is rows 0 to 2 of columns 0 and 1, so the nines are left out and six small values
// are counted. Only 0.15 reaches bin 1, whose density is therefore 1 / (6 * w).
TEST(ValueBinsEntry, EachEditionNormalisesInItsOwnPrecision) {
  // Six values counted, w = 0.11: the editions differ in the last bit.
  const std::vector<float> values = {0.05f, 0.02f, 0.15f, 9, 0.01f, 0.03f, 0.04f, 9, 9, 9, 9, 9};
  Args a;
  a.mapHeight = 4;
  a.mapWidth = 3;
  a.binWidth = 0.11;
  a.numBins = 3;  // saturation 1: 0.15 becomes 0.149, still in bin 1
  const float w = 0.11f;
  // edition64 rounds the product to single before dividing, while edition32 keeps it in double and
  // rounds only the quotient.
  const float bin1by64 = 1.0f / (6.0f * w);
  const float bin1by32 = static_cast<float>(1.0 / (6.0 * static_cast<double>(w)));
  // Guards the choice of width: if both formulas gave the same float, the loop below could not
  // tell the editions apart.
  ASSERT_NE(bin1by64, bin1by32);
  for (const std::string edition : {"edition64", "edition32"}) {
    const Array maps = oneMap(values, 4, 3);
    const Array hist = Array::zeros(mxSINGLE_CLASS, 3, 1);
    ASSERT_TRUE(succeeded(bins(a, maps, hist, edition)));
    EXPECT_EQ(singlesOf(hist.get())[1], edition == "edition32" ? bin1by32 : bin1by64) << edition;
  }
}

// The module tests no classes; with two faults at once, every argument is
// read before any safety check, so a fault of reading decides, the first one
// in argument order when there are two.
TEST(ValueBinsEntry, TwoFaultsAtOnceAFaultOfReadingDecides) {
  const Array maps = oneMap(kMap);
  const Array notCells = Array::singles(3, 3, kMap);
  const Array histogram = Array::singles(1, 5, std::vector<float>(5, 0.0f));
  struct Case {
    const char* what;
    Args args;
    const Array* maps;
    std::string part;
  };
  Args negativeRows, wideBins, both;
  // A cellRows or border of -1 can be read and fails only at the later range check, whereas 1e10
  // and -3e9 do not fit in 32 bits and fail while being read.
  negativeRows.cellRows = -1;
  wideBins.border = -1;
  wideBins.numBins = 1e10;
  both.cellCols = -3e9;
  const std::vector<Case> cases = {
      {"cellRows -1, maps not a cell array", negativeRows, &notCells,
       "argument 3 (maps): expected a cell array"},
      {"border -1, numBins beyond 32 bits", wideBins, &maps,
       "argument 8 (numBins): expected a number that rounds"},
      {"cellCols beyond 32 bits, maps not a cell array", both, &notCells,
       "argument 2 (cellCols): expected a number that rounds"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(failedMentioning(bins(c.args, *c.maps, histogram), {c.part})) << c.what;
}

TEST(ValueBinsEntry, SafetyErrorsComeBeforeAnyArrayIsChanged) {
  struct Case {
    Args args;
    std::string mentions, alsoMentions;
  };  // alsoMentions may be empty
  // Changes one field of otherwise valid arguments, so the expected message can come from that
  // field alone.
  const auto with = [](double Args::*field, double v) {
    Args a;
    a.*field = v;
    return a;
  };
  // The sizes are judged against two 3 x 3 maps and a histogram of 5. Three cells exceed 2, a
  // width of 4 needs 3 * 4 = 12 elements of 9, and 6 bins exceed 5. Fractions are rounded first:
  // -0.6 becomes -1 and 0.4 becomes 0.
  const std::vector<Case> cases = {
      {with(&Args::cellRows, -1),
       "vx_ValueBins: argument 1 (cellRows): expected at least 0, found -1.", ""},
      {with(&Args::cellCols, -1), "argument 2 (cellCols): expected at least 0", ""},
      {with(&Args::border, -1), "argument 4 (border): expected at least 0, found -1", ""},
      {with(&Args::mapHeight, -3), "argument 5 (mapHeight): expected at least 0, found -3", ""},
      {with(&Args::mapWidth, -0.6), "argument 6 (mapWidth): expected at least 0, found -1", ""},
      {with(&Args::numBins, 0.4), "argument 8 (numBins): expected at least 1, found 0", ""},
      {with(&Args::cellCols, 3), "argument 3 (maps): expected at least 3 cells, found 2 cells", ""},
      {with(&Args::mapWidth, 4),
       "argument 3 (maps): expected at least 12 elements (mapHeight x mapWidth) in cell 0",
       "found a 3 x 3 single array"},
      {with(&Args::numBins, 6),
       "argument 9 (histogram): expected at least 6 elements (numBins), found a 1 x 5 single "
       "array.",
       ""},
      {with(&Args::cellRows, 1e10), "argument 1 (cellRows)", "32-bit range"},
      {[] {
         Args a;
         // Each factor fits in 32 bits but the product, 2500000000, does not. This limit is
         // checked before the cells are looked up, so the message is not about too few cells.
         a.cellRows = 50000;
         a.cellCols = 50000;
         return a;
       }(),
       "argument 3 (maps): expected at most 2147483647 cells", ""},
  };
  std::vector<Array> cells;
  cells.push_back(Array::singles(3, 3, kMap));
  cells.push_back(Array::singles(3, 3, kMap));
  const Array maps = Array::cell(1, 2, std::move(cells));
  // Nonzero bins, like the 100s in the maps, make a premature write visible. All cases share these
  // arrays, which works because a refused call leaves them as they were.
  const Array hist = Array::singles(1, 5, {1, 2, 3, 4, 5});
  const Array mapsBefore = maps.clone(), histBefore = hist.clone();
  for (const Case& c : cases) {
    EXPECT_TRUE(failedMentioning(bins(c.args, maps, hist), {c.mentions, c.alsoMentions}));
    EXPECT_TRUE(sameContents(maps.get(), mapsBefore.get()));
    EXPECT_TRUE(sameContents(hist.get(), histBefore.get()));
  }
}

// The first cell is good in every case, so finding it unchanged shows that the second cell and the
// histogram are checked before the first map is saturated.
TEST(ValueBinsEntry, BadCellsOrHistogramEndTheCallWithNothingChanged) {
  struct Case {
    Array second;
    Array hist;
    std::string text;
  };
  std::vector<Case> cases;
  const auto good = [] { return Array::singles(3, 3, kMap); };
  const auto zeros = [] { return Array::zeros(mxSINGLE_CLASS, 1, 5); };
  cases.push_back({Array::doubles(3, 3, std::vector<double>(9, 1)), zeros(),
                   "warning !! single precision required."});
  cases.push_back({Array(), zeros(),
                   "vx_ValueBins: argument 3 (maps): expected an array in cell 1 (0-based), found "
                   "an empty cell."});
  // Only the number of elements counts, not the shape: 2 * 4 = 8 falls short of 3 * 3 = 9.
  cases.push_back({Array::singles(2, 4, std::vector<float>(8, 1)), zeros(),
                   "vx_ValueBins: argument 3 (maps): expected at least 9 elements (mapHeight x "
                   "mapWidth) in cell 1, "
                   "found a 2 x 4 single array."});
  cases.push_back({good(), Array::doubles(1, 5, std::vector<double>(5, 0)),
                   "vx_ValueBins: argument 9 (histogram): expected a single array, found a 1 x 5 "
                   "double array."});
  // The histogram is itself a cell array. The empty text sends this case to the looser check in
  // the loop, which looks for a part of the message.
  cases.push_back({good(),
                   [] {
                     std::vector<Array> v;
                     v.emplace_back();
                     return Array::cell(1, 1, std::move(v));
                   }(),
                   ""});
  {
    // The histogram is the second map's variable: counting would read bins as values.
    Array hist = Array::singles(3, 3, kMap);
    // The share is made before hist is moved into the case. With 9 single elements hist passes the
    // class and size checks for 5 bins, so only the overlap with cell 1 is left to refuse it.
    Array second = Array::sharing(hist);
    cases.push_back(
        {std::move(second), std::move(hist),
         "vx_ValueBins: argument 9 (histogram): expected an array whose data no map shares, "
         "found the data of maps cell 1."});
  }
  for (Case& c : cases) {
    std::vector<Array> cells;
    cells.push_back(good());
    cells.push_back(std::move(c.second));
    const Array maps = Array::cell(1, 2, std::move(cells));
    const Array mapsBefore = maps.clone();
    const Array histBefore = c.hist.clone();
    Args a;
    a.cellCols = 2;
    const CallResult r = bins(a, maps, c.hist);
    if (c.text.empty()) {
      EXPECT_TRUE(failedMentioning(
          r, {"argument 9 (histogram): expected a single array, found a 1 x 1 cell array"}));
    } else {
      EXPECT_TRUE(failedWith(r, c.text));
    }
    EXPECT_TRUE(sameContents(maps.get(), mapsBefore.get()));
    EXPECT_TRUE(sameContents(c.hist.get(), histBefore.get()));
  }
  const Array maps = oneMap(kMap);
  // One scalar stands in for cellRows, cellCols and border. All four arguments given are readable,
  // so the fault reported is the first missing one.
  const Array h = Array::scalar(1);
  EXPECT_TRUE(failedMentioning(defaultHost().call(kModule, {&h, &h, &maps, &h}, 0),
                               {"argument 5 (mapHeight)", "only 4 arguments"}));
}

}  // namespace
}  // namespace vx::test
