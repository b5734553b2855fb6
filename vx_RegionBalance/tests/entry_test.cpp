/*
 * Calls the module through the host, as a caller's program would, and checks what the kernel alone
 * cannot show: how scalars are rounded, which cells are touched, that shared data is changed in
 * place, and which message a bad call gives. Nearly every test goes through balance(), which turns
 * an Args and a cell array into the eight positional arguments. The maps are both input and
 * output, so tests clone them beforehand wherever they must compare old with new. Most expected
 * numbers come from the one 4 x 4 map kMap, whose interior is small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

constexpr const char* kModule = "vx_RegionBalance";

// The fields are doubles, even the sizes, so that a test can pass what an integer could not hold:
// 1.5, -0.6 or 3e9. The defaults suit kMap and give a valid call; a test changes only the fields
// it is about.
struct Args {
  double mapHeight = 4, mapWidth = 4, numMaps = 1, margin = 1, halfRows = 0, halfCols = 0;
  double floorRatio = 0.5;
};

// The maps are taken by const reference, yet the call rewrites the data they hold; a caller
// needing the old values must clone first.
CallResult balance(const Args& a, const Array& maps, const std::string& edition = "edition64") {
  const Array h = Array::scalar(a.mapHeight), w = Array::scalar(a.mapWidth),
              n = Array::scalar(a.numMaps), m = Array::scalar(a.margin),
              hr = Array::scalar(a.halfRows), hc = Array::scalar(a.halfCols),
              f = Array::scalar(a.floorRatio);
  // The order here fixes the argument numbers in the expected messages: maps stands seventh,
  // between halfCols and floorRatio, although Args has no field for it.
  return hostFor(edition).call(kModule, {&h, &w, &n, &m, &hr, &hc, &maps, &f}, 0);
}

// 4 x 4, column by column. With margin 1 and half-sizes 0 the interior is
// rows 1-2, columns 1-2, holding 8, 1 / 2, 9; maxMean 9.
const std::vector<float> kMap = {1, 2, 3, 4, 5, 8, 1, 6, 7, 2, 9, 3, 4, 4, 4, 4};

TEST(RegionBalanceEntry, DividesTheCallersDataSeenByEverySharingVariable) {
  const Array a = Array::singles(4, 4, kMap);
  // Made before the call, so it shows the new values only if the module writes into the shared
  // data itself rather than into a copy.
  const Array alias = Array::sharing(a);  // b = a
  std::vector<Array> cells;
  cells.push_back(Array::sharing(a));
  const Array maps = Array::cell(1, 1, std::move(cells));
  const CallResult r = balance(Args{}, maps);
  ASSERT_TRUE(succeeded(r));
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_FALSE(r.results[0]);  // no result
  // floorRatio 0.5 read as it is: the floor is 4.5, not 0 or 9.
  const std::vector<float> got = singlesOf(alias.get());
  EXPECT_EQ(got[5], 1.0f);          // (1, 1): 8 / 8
  EXPECT_EQ(got[6], 1.0f / 4.5f);   // (2, 1): 1, floored
  EXPECT_EQ(got[9], 2.0f / 4.5f);   // (1, 2): 2, floored
  EXPECT_EQ(got[10], 1.0f);         // (2, 2): 9 / 9
  EXPECT_EQ(got[0], 1.0f / 8.0f);   // corner borrows (1, 1)
  EXPECT_EQ(got[15], 4.0f / 9.0f);  // corner borrows (2, 2)
  EXPECT_TRUE(sameContents(a.get(), alias.get()));
  EXPECT_TRUE(sameContents(cellOf(maps.get(), 0), a.get()));
}

TEST(RegionBalanceEntry, ScalarsAreRoundedHalfUpward) {
  // Each pair: a fractional argument and the integer it must be read as;
  // the third value is the integer a wrong reading would give.
  struct Case {
    // A pointer to member lets one table vary a different argument in each row.
    double Args::*field;
    double given, readAs, wrong;
  };
  const std::vector<Case> cases = {
      {&Args::halfRows, 1.5, 2, 1}, {&Args::halfCols, 2.5, 3, 2}, {&Args::halfRows, -0.5, 0, -1},
      {&Args::margin, 0.5, 1, 0},   {&Args::numMaps, 1.5, 2, 1},  {&Args::halfCols, 1.49, 1, 2},
  };
  for (const Case& c : cases) {
    // 12 x 14 leaves an interior even for the widest window read here: halfCols 3 with margin 1
    // needs more than 2 * (1 + 3) = 8 columns. An empty interior would leave the maps alone and
    // prove nothing.
    std::vector<std::vector<float>> values = {randomSingles(12 * 14, 3, 0.5f, 2),
                                              randomSingles(12 * 14, 4, 0.5f, 2)};
    const Array original = singleMapCells(1, 2, 12, 14, values);
    const auto run = [&](double v) {
      // Each run needs its own copy, as the call overwrites the maps and the three readings must
      // start from the same values.
      Array maps = original.clone();
      Args a;
      a.mapHeight = 12;
      a.mapWidth = 14;
      a.floorRatio = 0.0;
      a.*(c.field) = v;
      const CallResult r = balance(a, maps);
      return std::make_pair(r.ok, std::move(maps));
    };
    const auto given = run(c.given), readAs = run(c.readAs), wrong = run(c.wrong);
    ASSERT_TRUE(given.first && readAs.first) << c.given;
    EXPECT_TRUE(sameContents(given.second.get(), readAs.second.get())) << c.given;
    // The wrong reading may also be refused outright: halfRows -1 fails the call, and that counts
    // as different without comparing contents.
    EXPECT_FALSE(sameContents(given.second.get(), wrong.second.get()) && wrong.first) << c.given;
    // Guards against a call that does nothing, which would pass the comparison with readAs.
    EXPECT_FALSE(sameContents(given.second.get(), original.get())) << c.given;
  }
}

TEST(RegionBalanceEntry, CellsBeyondNumMapsAreNeitherReadNorChanged) {
  std::vector<Array> cells;
  cells.push_back(Array::singles(4, 4, kMap));
  cells.push_back(Array::doubles(1, 1, {3}));  // would fail the single test if read
  cells.emplace_back();                        // empty
  // A perfectly valid map, so it would be divided if the module went by the number of cells
  // instead of numMaps.
  cells.push_back(Array::singles(4, 4, kMap));
  const Array maps = Array::cell(2, 2, std::move(cells));
  const Array before = maps.clone();
  ASSERT_TRUE(succeeded(balance(Args{}, maps)));
  // Cell 0 must change, or the checks on the other cells would hold for a call that did no work.
  EXPECT_FALSE(sameContents(cellOf(maps.get(), 0), cellOf(before.get(), 0)));
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_TRUE(sameContents(cellOf(maps.get(), i), cellOf(before.get(), i)));
}

TEST(RegionBalanceEntry, TwoCellsSharingDataDivideItByTheSquare) {
  // {a, a}: the sum is 2a, the mean per map a, and a is divided twice.
  const Array a = Array::singles(4, 4, kMap);
  std::vector<Array> cells;
  cells.push_back(Array::sharing(a));
  cells.push_back(Array::sharing(a));
  const Array maps = Array::cell(1, 2, std::move(cells));
  Args args;
  args.numMaps = 2;
  args.floorRatio = 0.0;
  ASSERT_TRUE(succeeded(balance(args, maps)));
  const std::vector<float> got = singlesOf(a.get());
  // Both maps enter the mean, (8 + 8) / 2 = 8, so the element goes 8 to 1 to 0.125.
  EXPECT_EQ(got[5], (8.0f / 8.0f) / 8.0f);
  EXPECT_EQ(got[6], (1.0f / 1.0f) / 1.0f);
  EXPECT_EQ(got[0], (1.0f / 8.0f) / 8.0f);
  EXPECT_EQ(got[3], (4.0f / 1.0f) / 1.0f);  // (3, 0) borrows (2, 1)
}

TEST(RegionBalanceEntry, MarginZeroUsesTheWholeMapAndEmptyInteriorChangesNothing) {
  // Margin 0, half-sizes 0: every position is interior and its own mean.
  std::vector<Array> cells;
  cells.push_back(Array::singles(2, 3, {1, 2, 3, 4, 5, 6}));
  const Array maps = Array::cell(1, 1, std::move(cells));
  Args a;
  a.mapHeight = 2;
  a.mapWidth = 3;
  a.margin = 0;
  a.floorRatio = 0.0;
  ASSERT_TRUE(succeeded(balance(a, maps)));
  EXPECT_EQ(singlesOf(cellOf(maps.get(), 0)), std::vector<float>(6, 1.0f));

  const Array small = singleMapCells(1, 1, 4, 4, {kMap});
  const Array before = small.clone();
  Args big;
  big.halfRows = 1;  // 4 <= 2 * (1 + 1)
  ASSERT_TRUE(succeeded(balance(big, small)));
  EXPECT_TRUE(sameContents(small.get(), before.get()));
}

// The editions round their sums differently, so equality is asked only where nothing is rounded:
// the elements of kMap are integers adding up to 67, which single precision holds exactly at every
// partial sum.
TEST(RegionBalanceEntry, BothEditionsAgreeWhereEverySumIsExact) {
  const Array a = singleMapCells(1, 1, 4, 4, {kMap}), b = a.clone();
  ASSERT_TRUE(succeeded(balance(Args{}, a, "edition64")));
  ASSERT_TRUE(succeeded(balance(Args{}, b, "edition32")));
  EXPECT_TRUE(sameContents(a.get(), b.get()));
}

TEST(RegionBalanceEntry, SafetyErrorsComeBeforeAnyArrayIsChanged) {
  struct Case {
    Args args;
    std::string mentions, alsoMentions;
  };  // alsoMentions may be empty
  const auto with = [](double Args::*field, double v) {
    Args a;
    a.*field = v;
    return a;
  };
  // Limits are checked after rounding, so halfRows -0.6 is reported as -1, while -0.5 would round
  // to 0 and pass. Width 5 asks for 4 * 5 = 20 elements where each cell has 16.
  const std::vector<Case> cases = {
      {with(&Args::numMaps, 0),
       "vx_RegionBalance: argument 3 (numMaps): expected at least 1, found 0.", ""},
      {with(&Args::margin, -1), "argument 4 (margin): expected at least 0, found -1", ""},
      {with(&Args::halfRows, -0.6), "argument 5 (halfRows): expected at least 0, found -1", ""},
      {with(&Args::halfCols, -2), "argument 6 (halfCols): expected at least 0, found -2", ""},
      {with(&Args::mapHeight, -4), "argument 1 (mapHeight): expected at least 0, found -4", ""},
      {with(&Args::numMaps, 4), "argument 7 (maps): expected at least 4 cells, found 3 cells", ""},
      {with(&Args::mapWidth, 5),
       "argument 7 (maps): expected at least 20 elements (mapHeight x mapWidth) in cell 0",
       "found a 4 x 4 single array"},
      {with(&Args::mapHeight, 3e9), "argument 1 (mapHeight)", "32-bit range"},
  };
  std::vector<Array> cells;
  for (int i = 0; i < 3; ++i) cells.push_back(Array::singles(4, 4, kMap));
  const Array maps = Array::cell(1, 3, std::move(cells));
  // One set of maps serves all cases; the comparison after each call also ensures that the next
  // case starts from undamaged data.
  const Array before = maps.clone();
  for (const Case& c : cases) {
    const CallResult r = balance(c.args, maps);
    EXPECT_TRUE(failedMentioning(r, {c.mentions, c.alsoMentions}));
    EXPECT_TRUE(sameContents(maps.get(), before.get()));
  }
}

TEST(RegionBalanceEntry, BadCellsEndTheCallWithCell0LeftAsItWas) {
  struct Case {
    Array bad;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({Array::doubles(4, 4, std::vector<double>(16, 1.0)),
                   "warning !! single precision required."});
  cases.push_back({Array::int32s(4, 4, std::vector<std::int32_t>(16, 1)),
                   "warning !! single precision required."});
  cases.push_back({Array(),
                   "vx_RegionBalance: argument 7 (maps): expected an array in cell 1 (0-based), "
                   "found an empty cell."});
  // The number of elements is what counts, not the shape: 3 * 5 = 15 is one short of 16.
  cases.push_back({Array::singles(3, 5, std::vector<float>(15, 1.0f)),
                   "vx_RegionBalance: argument 7 (maps): expected at least 16 elements (mapHeight "
                   "x mapWidth) in cell 1, "
                   "found a 3 x 5 single array."});
  // The good map comes first and the bad one second, so a module that checked and divided cell by
  // cell would already have changed cell 0 when it met the fault.
  for (Case& c : cases) {
    std::vector<Array> cells;
    cells.push_back(Array::singles(4, 4, kMap));
    cells.push_back(std::move(c.bad));
    const Array maps = Array::cell(2, 1, std::move(cells));
    const Array before = maps.clone();
    Args a;
    a.numMaps = 2;
    EXPECT_TRUE(failedWith(balance(a, maps), c.text));
    EXPECT_TRUE(sameContents(maps.get(), before.get()));
  }
  // A map holding more elements than mapHeight x mapWidth is fine; only
  // the first 16 are used.
  std::vector<Array> cells;
  // A 1 x 17 array read as 4 x 4 column by column: element 5 is still the interior 8 and becomes
  // 1, while element 16 lies past the map and keeps its 5.
  cells.push_back(Array::singles(1, 17, [] {
    auto v = kMap;
    v.push_back(5);
    return v;
  }()));
  const Array maps = Array::cell(1, 1, std::move(cells));
  ASSERT_TRUE(succeeded(balance(Args{}, maps)));
  EXPECT_EQ(singlesOf(cellOf(maps.get(), 0))[16], 5.0f);
  EXPECT_EQ(singlesOf(cellOf(maps.get(), 0))[5], 1.0f);
}

// The module tests no classes; with two faults at once, every argument is
// read before any safety check, so a fault of reading decides, the first one
// in argument order when there are two.
TEST(RegionBalanceEntry, TwoFaultsAtOnceAFaultOfReadingDecides) {
  const Array cellsOfOne = singleMapCells(1, 1, 4, 4, {kMap});
  const Array notCells = Array::singles(4, 4, kMap);
  struct Case {
    const char* what;
    Args args;
    const Array* maps;
    std::string part;
  };
  // The first two pair a reading fault with a safety fault, once in a later argument (7 against 1)
  // and once in an earlier one (3 against 4), so position cannot explain the outcome. The last has
  // two reading faults, where argument 1 wins over argument 7.
  Args negativeHeight, wideNumMaps, both;
  negativeHeight.mapHeight = -1;
  wideNumMaps.margin = -1;
  wideNumMaps.numMaps = 1e10;
  both.mapHeight = 3e9;
  const std::vector<Case> cases = {
      {"mapHeight -1, maps not a cell array", negativeHeight, &notCells,
       "argument 7 (maps): expected a cell array"},
      {"margin -1, numMaps beyond 32 bits", wideNumMaps, &cellsOfOne,
       "argument 3 (numMaps): expected a number that rounds"},
      {"mapHeight beyond 32 bits, maps not a cell array", both, &notCells,
       "argument 1 (mapHeight): expected a number that rounds"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(failedMentioning(balance(c.args, *c.maps), {c.part})) << c.what;
}

TEST(RegionBalanceEntry, MapsMustBeACellArrayAndAllArgumentsPresent) {
  const Array notCells = Array::singles(4, 4, kMap);
  EXPECT_TRUE(failedMentioning(balance(Args{}, notCells),
                               {"argument 7 (maps): expected a cell array", "4 x 4 single"}));
  const Array h = Array::scalar(4);
  // With three arguments given, the message names the first absent one, margin, and not maps.
  const CallResult r = defaultHost().call(kModule, {&h, &h, &h}, 0);
  EXPECT_TRUE(failedMentioning(r, {"argument 4 (margin)", "only 3 arguments"}));
}

}  // namespace
}  // namespace vx::test
