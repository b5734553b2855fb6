/*
 * Calls vx_PatchCut through its argument list and checks what a caller sees: the class, shape and
 * values of the returned cell array, or the text of the error. Each test builds its own arrays,
 * changes a few fields of CutArgs and hands both to cut, which runs the call on a named edition.
 * sourceCells makes maps whose values encode map, row and column, so an expected patch value can
 * be worked out by hand. The first tests fix the results, and later ones fix which fault is
 * reported, what is left unchecked and that inputs stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.hpp"

namespace vx::test {
namespace {

// The defaults describe a plain valid call: two orientations, one scale, 1 x 1 patches, no shift
// and no reflection. With them a call needs at least two map cells and one entry per table. All
// fields are double so that fractions, NaN and values beyond 32 bits reach the entry as written.
struct CutArgs {
  double rowCentre = 0, colCentre = 0, oriShift = 0, scaleShift = 0, mirror = 0;
  double numOrient = 2, numScale = 1, patchRows = 1, patchCols = 1;
};

CallResult cut(const Array& maps, const CutArgs& a, const Array& rowTable, const Array& colTable,
               const std::string& edition = "edition64") {
  const Array rc = Array::scalar(a.rowCentre), cc = Array::scalar(a.colCentre),
              os = Array::scalar(a.oriShift), ss = Array::scalar(a.scaleShift),
              mi = Array::scalar(a.mirror), no = Array::scalar(a.numOrient),
              ns = Array::scalar(a.numScale), pr = Array::scalar(a.patchRows),
              pc = Array::scalar(a.patchCols);
  // The place in this list is the argument number that the error messages quote: maps is 1,
  // oriShift 4, rowTable 7, numOrient 9 and patchCols 12. The tables therefore sit between mirror
  // and numOrient, unlike the order of CutArgs.
  return hostFor(edition).call(
      "vx_PatchCut", {&maps, &rc, &cc, &os, &ss, &mi, &rowTable, &colTable, &no, &ns, &pr, &pc}, 1);
}

// Cells of h x w single maps, map m holding 100 m + 10 r + c + 1 at (r, c).
Array sourceCells(std::size_t cellRows, std::size_t cellCols, std::size_t h, std::size_t w) {
  std::vector<std::vector<float>> values(cellRows * cellCols, std::vector<float>(h * w));
  // Storage is column by column, hence r + c * h. The + 1 keeps every source value above 0, so a 0
  // in a patch can only mean a pixel outside its map. Values stay distinct while h and w are at
  // most 10.
  for (std::size_t m = 0; m < values.size(); ++m)
    for (std::size_t c = 0; c < w; ++c)
      for (std::size_t r = 0; r < h; ++r)
        values[m][r + c * h] = static_cast<float>(100 * m + 10 * r + c + 1);
  return singleMapCells(cellRows, cellCols, h, w, values);
}

// Makes an n x 1 single column, with one offset per patch pixel in column-major pixel order.
Array table(const std::vector<float>& v) { return Array::singles(v.size(), 1, v); }

TEST(PatchCutEntry, CellOfPatchesByOrientationAndScale) {
  // 2 orientations x 2 scales of 4 x 3 maps; 2 x 2 patches around (1, 1).
  const Array maps = sourceCells(2, 2, 4, 3);
  CutArgs a;
  a.rowCentre = 1;
  a.colCentre = 1;
  a.numScale = 2;
  a.patchRows = 2;
  a.patchCols = 2;
  // Added to the centre (1, 1), the offsets read (0, 1), (1, 1), (3, 1) and (1, 6). The first
  // three give 2, 12 and 32 above the map's base; column 6 lies outside a map 3 wide and gives 0.
  const Array rows = table({-1, 0, 2, 0}), cols = table({0, 0, 0, 5});
  const CallResult r = cut(maps, a, rows, cols);
  ASSERT_TRUE(succeeded(r));
  const mxArray* patches = r.results[0].get();
  EXPECT_EQ(classOf(patches), mxCELL_CLASS);
  EXPECT_EQ(rowsOf(patches), 2u);
  EXPECT_EQ(colsOf(patches), 2u);
  for (std::size_t m = 0; m < 4; ++m) {
    const mxArray* patch = cellOf(patches, m);
    EXPECT_EQ(classOf(patch), mxSINGLE_CLASS);
    EXPECT_EQ(rowsOf(patch), 2u);
    EXPECT_EQ(colsOf(patch), 2u);
    const float base = static_cast<float>(100 * m);
    EXPECT_EQ(singlesOf(patch), (std::vector<float>{base + 2, base + 12, base + 32, 0})) << m;
  }
}

TEST(PatchCutEntry, OrientationAndScaleShiftsWithReflection) {
  // 4 orientations, 2 scales, 1 x 1 maps: the patch value names its source.
  const Array maps = sourceCells(1, 8, 1, 1);
  CutArgs a;
  a.numOrient = 4;
  a.numScale = 2;
  a.mirror = -1;
  a.oriShift = -1;
  // Scale 0 gives trunc(-0.5) and scale 1 gives trunc(0.5), and both are 0.
  a.scaleShift = -0.5;  // both scales read scale 0
  const Array zero = table({0});
  const CallResult r = cut(maps, a, zero, zero);
  ASSERT_TRUE(succeeded(r));
  // o reads (4 - ((o - 1) mod 4)) mod 4: 0 -> 1, 1 -> 0, 2 -> 3, 3 -> 2.
  std::vector<float> got;
  for (std::size_t m = 0; m < 8; ++m) got.push_back(singlesOf(cellOf(r.results[0].get(), m))[0]);
  // For o = 0 the shift gives -1, which wraps to 3 and reflects to 4 - 3 = 1, so map 1 with value
  // 101 is read. The second four repeat the first because no patch reads scale 1, whose values
  // start at 401.
  EXPECT_EQ(got, (std::vector<float>{101, 1, 301, 201, 101, 1, 301, 201}));
}

TEST(PatchCutEntry, SizesAreReadTruncatedAndNumScaleThroughSingle) {
  // numOrient 3.99999999 is 3, numScale 3.99999999 is 4, patchRows 2.9 is 2.
  const Array maps = sourceCells(1, 12, 2, 2);
  CutArgs a;
  a.numOrient = 3.99999999;
  // Singles just below 4 are about 2.4e-7 apart, so 3.99999999 rounds to 4 before the truncation.
  a.numScale = 3.99999999;
  a.patchRows = 2.9;
  a.patchCols = 1.5;
  // Two entries are enough only for 2 x 1 pixels; rounding 2.9 up to 3 would ask for a longer
  // table.
  const Array t = table({0, 1});
  const CallResult r = cut(maps, a, t, t);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(rowsOf(r.results[0].get()), 3u);
  EXPECT_EQ(colsOf(r.results[0].get()), 4u);
  EXPECT_EQ(rowsOf(cellOf(r.results[0].get(), 11)), 2u);
  EXPECT_EQ(colsOf(cellOf(r.results[0].get(), 11)), 1u);
}

TEST(PatchCutEntry, NoOrientationsOrScalesGiveAnEmptyCellArray) {
  // Without patches the patch size allocates nothing, however large: a
  // 2147483647 x 3 patch size once made the cut allocate one 25.8 GB patch.
  const Array maps = sourceCells(1, 2, 2, 2);
  const Array t = table({0});
  const double kHuge = 2147483647;
  const struct {
    // Either count being zero must be enough on its own, with a small and with a huge patch size.
    // The one-entry tables also show that no table length is demanded when there is nothing to
    // cut.
    double numOrient, numScale, patchRows, patchCols;
  } kCases[] = {{0, 3, 1, 1}, {2, 0, 1, 1}, {0, 1, kHuge, kHuge}, {2, 0, kHuge, kHuge}};
  for (const auto& c : kCases) {
    CutArgs a;
    a.numOrient = c.numOrient;
    a.numScale = c.numScale;
    a.patchRows = c.patchRows;
    a.patchCols = c.patchCols;
    const CallResult r = cut(maps, a, t, t);
    ASSERT_TRUE(succeeded(r)) << r.error;
    // The empty result keeps its shape: 0 orientations and 3 scales give a 0 x 3 cell array.
    EXPECT_EQ(rowsOf(r.results[0].get()), static_cast<std::size_t>(c.numOrient));
    EXPECT_EQ(colsOf(r.results[0].get()), static_cast<std::size_t>(c.numScale));
  }
}

TEST(PatchCutEntry, EachEditionTruncatesItsOwnSum) {
  // Row offset 1 plus a centre of -2^-30: row 1 in single, row 0 in double.
  const Array maps = sourceCells(1, 1, 3, 1);
  CutArgs a;
  a.numOrient = 1;
  // This power of two is exact in single, so the two editions differ only in the sum. Singles just
  // below 1 are 2^-24 apart, so 1 - 2^-30 rounds back to 1, while double keeps it below 1 and
  // truncates to 0.
  a.rowCentre = -std::ldexp(1.0, -30);
  const Array rows = table({1}), cols = table({0});
  const CallResult r64 = cut(maps, a, rows, cols, "edition64");
  const CallResult r32 = cut(maps, a, rows, cols, "edition32");
  ASSERT_TRUE(succeeded(r64));
  ASSERT_TRUE(succeeded(r32));
  // Row 1 holds 10 * 1 + 0 + 1 = 11 and row 0 holds 1, so the value shows which row was read.
  EXPECT_EQ(singlesOf(cellOf(r64.results[0].get(), 0))[0], 11.0f);
  EXPECT_EQ(singlesOf(cellOf(r32.results[0].get(), 0))[0], 1.0f);
}

TEST(PatchCutEntry, DoubleCellAnywhereEndsTheCallBeforeTheSafetyChecks) {
  const char* kSrc = "warning !! single precision required. src";
  const Array t = table({0});
  for (std::size_t bad : {0u, 1u, 3u}) {  // cell 3 lies beyond the two maps cut
    // Built afresh in each round, because the vector is moved into the cell array.
    std::vector<Array> cells;
    for (std::size_t m = 0; m < 4; ++m)
      cells.push_back(m == bad ? Array::doubles(2, 2, {1, 2, 3, 4})
                               : Array::singles(2, 2, {1, 2, 3, 4}));
    CutArgs a;
    a.patchRows = -1;  // a safety error too, but the class test comes first
    EXPECT_TRUE(failedWith(cut(Array::cell(1, 4, std::move(cells)), a, t, Array::scalar(0)), kSrc))
        << "cell " << bad;
  }
  // An empty cell before a double one: the class message still decides.
  std::vector<Array> cells;
  cells.emplace_back();
  cells.push_back(Array::doubles(1, 1, {1}));
  EXPECT_TRUE(failedWith(cut(Array::cell(1, 2, std::move(cells)), {}, t, t), kSrc));
}

// Two faults at once: a double cell in argument 1 and a fault found while
// reading or by a safety check. The class message decides.
TEST(PatchCutEntry, TwoFaultsAtOnceTheClassTestDecides) {
  struct Case {
    const char* what;
    CutArgs args;
    bool emptyFirst;
  };
  std::vector<Case> cases;
  // Applies one change to a default CutArgs, so each case has a single fault besides the double
  // cell.
  const auto with = [&](const char* what, auto change, bool emptyFirst = false) {
    CutArgs a;
    change(a);
    cases.push_back({what, a, emptyFirst});
  };
  with("numOrient beyond 32 bits", [](CutArgs& a) { a.numOrient = 1e10; });
  with("numScale beyond 32 bits", [](CutArgs& a) { a.numScale = -3e9; });
  with("patchCols beyond 32 bits", [](CutArgs& a) { a.patchCols = 1e12; });
  // Nine orientations at one scale need nine maps, but the array has two cells.
  with("more patches than maps", [](CutArgs& a) { a.numOrient = 9; });
  // The largest finite single is about 3.4e38, so 1e39 becomes infinite.
  with("oriShift infinite in single", [](CutArgs& a) { a.oriShift = 1e39; });
  with(
      "an empty cell first", [](CutArgs&) {}, true);
  for (const Case& c : cases) {
    std::vector<Array> cells;
    // The empty cell becomes cell 0, among the two maps cut, and pushes the double cell to index
    // 2, beyond them.
    if (c.emptyFirst) cells.emplace_back();
    cells.push_back(Array::singles(1, 1, {1}));
    cells.push_back(Array::doubles(1, 1, {1}));
    // Taken before the move: the order in which arguments are evaluated is unspecified, so a
    // size() beside std::move(cells) could see an emptied vector.
    const std::size_t count = cells.size();
    EXPECT_TRUE(
        failedWith(cut(Array::cell(1, count, std::move(cells)), c.args, table({0}), table({0})),
                   "warning !! single precision required. src"))
        << c.what;
  }
}

TEST(PatchCutEntry, SafetyErrorsNameArgumentExpectedAndFound) {
  const Array maps = sourceCells(1, 3, 2, 2);
  const Array one = table({0}), four = table({0, 0, 1, 1});
  struct Case {
    CutArgs args;
    const Array* rows;
    const Array* cols;
    // Each part must occur somewhere in the message; neither their order nor the words between
    // them are checked.
    std::vector<std::string> parts;
  };
  CutArgs tooMany, negOrient, negScale, negRows, negCols, big, nanShift, infShift;
  tooMany.numScale = 2;  // 4 maps from 3 cells
  negOrient.numOrient = -1;
  negScale.numScale = -1;
  negRows.patchRows = -1;
  negCols.patchCols = -2;
  // A 2 x 2 patch needs four entries per table. The cases using it pair one faulty table with a
  // good one, so the message must name the right argument.
  big.patchRows = 2;
  big.patchCols = 2;
  nanShift.oriShift = std::nan("");
  infShift.oriShift = 1e39;  // infinite in single
  // The length is right here, so only the class can be at fault.
  const Array doubles = Array::doubles(4, 1, {0, 0, 0, 0});
  const std::vector<Case> cases = {
      {tooMany,
       &one,
       &one,
       {"vx_PatchCut", "argument 1 (maps)", "at least 4 maps", "found 3 cells"}},
      {negOrient, &one, &one, {"argument 9 (numOrient)", "at least 0", "found -1"}},
      {negScale, &one, &one, {"argument 10 (numScale)", "at least 0", "found -1"}},
      {negRows, &one, &one, {"argument 11 (patchRows)", "at least 0", "found -1"}},
      {negCols, &one, &one, {"argument 12 (patchCols)", "at least 0", "found -2"}},
      {big, &one, &four, {"argument 7 (rowTable)", "at least 4 elements", "a 1 x 1 single array"}},
      {big, &four, &one, {"argument 8 (colTable)", "at least 4 elements"}},
      {big, &doubles, &four, {"argument 7 (rowTable)", "a single array", "a 4 x 1 double array"}},
      {big, &four, &doubles, {"argument 8 (colTable)", "a single array"}},
      {nanShift, &one, &one, {"argument 4 (oriShift)", "finite", "NaN"}},
      {infShift, &one, &one, {"argument 4 (oriShift)", "finite", "1e+39, infinite in single"}},
  };
  for (const Case& c : cases) {
    const CallResult r = cut(maps, c.args, *c.rows, *c.cols);
    ASSERT_FALSE(r.ok) << c.parts[0];
    // A failed call must hand back no results at all.
    EXPECT_TRUE(r.results.empty());
    for (const auto& part : c.parts) EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
  }
}

TEST(PatchCutEntry, EmptyAndUnequalCellsAreRejected) {
  const Array t = table({0});
  std::vector<Array> withHole;
  withHole.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  withHole.emplace_back();
  withHole.push_back(Array::singles(2, 2, {1, 2, 3, 4}));  // the hole lies beyond the maps cut
  EXPECT_TRUE(failedMentioning(cut(Array::cell(1, 3, std::move(withHole)), {}, t, t),
                               {"argument 1 (maps)", "cell 1", "an empty cell"}));
  // The last cell decides the size: a smaller last cell would make every
  // map be read with the wrong height.
  std::vector<Array> unequal;
  unequal.push_back(Array::singles(3, 2, {1, 2, 3, 4, 5, 6}));
  unequal.push_back(Array::singles(3, 2, {1, 2, 3, 4, 5, 6}));
  // The default arguments cut only cells 0 and 1, yet this third cell still sets the expected
  // size, so the message faults cell 0.
  unequal.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  EXPECT_TRUE(
      failedMentioning(cut(Array::cell(3, 1, std::move(unequal)), {}, t, t),
                       {"argument 1 (maps)", "a 2 x 2 array in cell 0", "a 3 x 2 single array"}));
  EXPECT_TRUE(
      failedMentioning(cut(Array::scalar(1), {}, t, t), {"argument 1 (maps)", "a cell array"}));
}

TEST(PatchCutEntry, UnreadTablesAreNotChecked) {
  // No patch pixels, or no patches: the tables are never read.
  const Array maps = sourceCells(1, 2, 2, 2);
  CutArgs none;
  none.patchRows = 0;
  none.patchCols = 5;
  // A double table is refused whenever pixels have to be looked up, so success here shows that the
  // check was skipped.
  const Array notSingle = Array::doubles(1, 1, {0});
  const CallResult r = cut(maps, none, notSingle, notSingle);
  ASSERT_TRUE(succeeded(r));
  // A patch without rows still keeps its requested width.
  EXPECT_EQ(colsOf(cellOf(r.results[0].get(), 1)), 5u);
  CutArgs noScale;
  noScale.numScale = 0;
  // NaN is refused as a shift when there are patches to cut, but with no scales it does not
  // matter.
  noScale.oriShift = std::nan("");
  EXPECT_TRUE(succeeded(cut(maps, noScale, notSingle, notSingle)));
}

TEST(PatchCutEntry, ArgumentsAreNeverChanged) {
  const Array maps = sourceCells(2, 2, 4, 4);
  // Around centre (0, 0) these offsets read (0, 3), (1, 2), (2, 1) and (3, 0), all inside the 4 x
  // 4 maps.
  const Array rows = table({0, 1, 2, 3}), cols = table({3, 2, 1, 0});
  // The copies must be made before the call. MATLAB may share an input's data with other
  // variables, so a write into it could change values the caller never passed.
  const Array mapsBefore = maps.clone(), rowsBefore = rows.clone();
  CutArgs a;
  a.numScale = 2;
  a.patchRows = 2;
  a.patchCols = 2;
  a.mirror = -1;
  ASSERT_TRUE(succeeded(cut(maps, a, rows, cols)));
  EXPECT_TRUE(sameContents(maps.get(), mapsBefore.get()));
  EXPECT_TRUE(sameContents(rows.get(), rowsBefore.get()));
}

}  // namespace
}  // namespace vx::test
