// The two editions side by side: the same inputs through both builds of a
// module. What the editions share must come out identical; where they
// differ, the difference is the one each edition's arithmetic allows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_support.hpp"

namespace vx::test {
namespace {

struct BothEditions {
  CallResult wide;    // default edition
  CallResult narrow;  // 32-bit edition
};

// Both calls get the very same arrays, so this suits modules that return their results. A module
// that writes into its arguments needs callBothInPlace, or the second edition would start from the
// first one's output.
BothEditions callBoth(const std::string& module, std::initializer_list<const Array*> args,
                      int nout) {
  BothEditions both;
  both.wide = hostFor("edition64").call(module, args, nout);
  both.narrow = hostFor("edition32").call(module, args, nout);
  return both;
}

// Makes a 1 x count cell array of h x w maps with values drawn between 0 and 1. Map m uses seed +
// m, so the maps of one call differ from each other.
Array randomMapCells(std::size_t count, std::size_t h, std::size_t w, std::uint32_t seed) {
  std::vector<std::vector<float>> values;
  for (std::size_t m = 0; m < count; ++m)
    values.push_back(randomSingles(h * w, seed + static_cast<std::uint32_t>(m), 0, 1));
  return singleMapCells(1, count, h, w, values);
}

TEST(Editions, PeakPoolDiffersOnlyWhereAShiftTableDiffers) {
  for (int numOrient : {8, 9, 16}) {
    const Array n = Array::scalar(numOrient);
    const Array maps = randomMapCells(static_cast<std::size_t>(numOrient), 24, 20, 40);
    const Array along = Array::scalar(3), ori = Array::scalar(1), sub = Array::scalar(2);
    const BothEditions r = callBoth("vx_PeakPool", {&n, &maps, &along, &ori, &sub}, 5);
    // ASSERT leaves the test here, because the slots indexed below exist only after a call that
    // succeeded.
    ASSERT_TRUE(succeeded(r.wide));
    ASSERT_TRUE(succeeded(r.narrow));
    int differingTables = 0;
    for (int m = 0; m < numOrient; ++m) {
      // Slots 2 and 3 hold the shift tables of each orientation. They are compared first because
      // they decide which cells are pooled, and so whether the pooled values can be expected to
      // match.
      const bool sameTable =
          sameContents(cellOf(r.wide.results[2].get(), m), cellOf(r.narrow.results[2].get(), m)) &&
          sameContents(cellOf(r.wide.results[3].get(), m), cellOf(r.narrow.results[3].get(), m));
      // The table in slot 4 has to match even for an orientation whose shifts differ.
      EXPECT_TRUE(
          sameContents(cellOf(r.wide.results[4].get(), m), cellOf(r.narrow.results[4].get(), m)));
      if (sameTable) {
        // With equal shift tables, both the pooled map in slot 0 and its trace in slot 1 must be
        // identical, with no tolerance.
        EXPECT_TRUE(
            sameContents(cellOf(r.wide.results[0].get(), m), cellOf(r.narrow.results[0].get(), m)));
        EXPECT_TRUE(
            sameContents(cellOf(r.wide.results[1].get(), m), cellOf(r.narrow.results[1].get(), m)));
      } else {
        // Pooled values go uncompared here, since the editions read different cells. The exact
        // count checked after the loop keeps this branch from hiding an unexpected difference.
        ++differingTables;
      }
    }
    // Only nine orientations put an angle a third of a half-turn from a
    // representable product: orientations 3 and 6 there.
    EXPECT_EQ(differingTables, numOrient == 9 ? 2 : 0) << numOrient << " orientations";
  }
}

// Orientation 3 of 9 lies at 60 degrees, whose cosine is one half. A shift of one cell along it
// then falls next to 0.5, where the last bit of the product decides between 0 and a whole cell.
// The default edition gives 0 both ways and the 32-bit edition gives -1 and 1.
TEST(Editions, PeakPoolNineOrientationsOrientationThree) {
  const Array n = Array::scalar(9);
  const Array maps = randomMapCells(9, 6, 6, 3);
  const Array along = Array::scalar(1), ori = Array::scalar(0), sub = Array::scalar(1);
  const BothEditions r = callBoth("vx_PeakPool", {&n, &maps, &along, &ori, &sub}, 5);
  ASSERT_TRUE(succeeded(r.wide) && succeeded(r.narrow));
  EXPECT_EQ(int32sOf(cellOf(r.wide.results[2].get(), 3)), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(int32sOf(cellOf(r.narrow.results[2].get(), 3)), (std::vector<std::int32_t>{0, -1, 1}));
}

TEST(Editions, MatchScoreAgreesUpToItsLastBits) {
  const Array n = Array::scalar(4);
  std::vector<std::vector<float>> values;
  for (int m = 0; m < 4; ++m) values.push_back(randomSingles(30 * 30, 90 + m, 0, 3));
  const Array maps = singleMapCells(4, 1, 30, 30, values);
  std::vector<Array> records;
  for (int t = 0; t < 3; ++t) {
    const auto col = [](std::vector<float> v) { return Array::singles(v.size(), 1, v); };
    // The seeds of the four random fields start ten apart and t runs from 0 to 2, so no two fields
    // or templates share a seed.
    const auto rows = randomSingles(12, 7 + t, -8, 8), cols = randomSingles(12, 17 + t, -8, 8);
    std::vector<float> oris(12), zeros(12, 0), lambdas = randomSingles(12, 27 + t, 0.1f, 2),
                                               logZ = randomSingles(12, 37 + t, 0, 1);
    // Keeps the orientations within 0 to 3, matching the four maps; each is used by three of the
    // twelve elements.
    for (int e = 0; e < 12; ++e) oris[e] = static_cast<float>(e % 4);
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("selectedRow", col(rows));
    fields.emplace_back("selectedCol", col(cols));
    fields.emplace_back("selectedOri", col(oris));
    fields.emplace_back("selectedScale", col(zeros));
    fields.emplace_back("selectedLambda", col(lambdas));
    fields.emplace_back("selectedLogZ", col(logZ));
    records.push_back(Array::structure(std::move(fields)));
  }
  const Array templates = Array::cell(3, 1, std::move(records));
  const Array sub = Array::scalar(1), offset = Array::scalar(0.1);
  const BothEditions r = callBoth("vx_MatchScore", {&n, &maps, &templates, &sub, &offset}, 1);
  ASSERT_TRUE(succeeded(r.wide) && succeeded(r.narrow));
  int differing = 0;
  for (int t = 0; t < 3; ++t) {
    const auto a = singlesOf(cellOf(r.wide.results[0].get(), t));
    const auto b = singlesOf(cellOf(r.narrow.results[0].get(), t));
    ASSERT_EQ(a.size(), b.size());
    // Twelve elements of magnitude below 10, each rounding its term in the
    // default edition: the sums agree to a few units of single rounding at 64.
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_NEAR(a[i], b[i], 2e-4f) << "template " << t << " anchor " << i;
      // Adds 1 for each anchor whose scores differ at all. If the total stayed 0, both folders
      // would have given the same arithmetic and the tolerance above would have tested nothing.
      differing += a[i] != b[i];
    }
  }
  EXPECT_GT(differing, 0);  // the editions do round differently on such input
}

// Calls an in-place module on separate copies of its arguments for each
// edition and returns the copies as each edition left them.
struct InPlaceBoth {
  std::vector<Array> wide, narrow;
  CallResult wideResult, narrowResult;
};

InPlaceBoth callBothInPlace(const std::string& module, const std::vector<const Array*>& args) {
  InPlaceBoth both;
  for (const Array* a : args) {
    // The module writes into what it is given, so each edition needs a fresh copy, and the
    // caller's original stays available for comparison afterwards.
    both.wide.push_back(a->clone());
    both.narrow.push_back(a->clone());
  }
  // Collects borrowed pointers. The vectors in both keep ownership, which is how the changed
  // arrays get back to the caller.
  const auto raw = [](const std::vector<Array>& v) {
    std::vector<const mxArray*> out;
    for (const Array& a : v) out.push_back(a.get());
    return out;
  };
  both.wideResult = hostFor("edition64").call(module, raw(both.wide), 0);
  both.narrowResult = hostFor("edition32").call(module, raw(both.narrow), 0);
  return both;
}

// Here n is the number of elements in one map, and count is the number of maps.
std::vector<std::vector<float>> wholeValuedMaps(std::size_t count, std::size_t n,
                                                std::uint32_t seed) {
  std::vector<std::vector<float>> maps;
  for (std::size_t m = 0; m < count; ++m) {
    auto v = randomSingles(n, seed + static_cast<std::uint32_t>(m), 0, 50);
    // Whole values up to 50 over 20 x 18 cells sum to at most 18000, far below 2^24 = 16777216, up
    // to which a single holds each whole number exactly. Larger maps or values could break the
    // exactness the test relies on.
    for (float& x : v) x = std::floor(x);
    maps.push_back(v);
  }
  return maps;
}

TEST(Editions, RegionBalanceIsIdenticalWhenEverySumIsExact) {
  const Array h = Array::scalar(20), w = Array::scalar(18), n = Array::scalar(3),
              margin = Array::scalar(2), hr = Array::scalar(2), hc = Array::scalar(3),
              floor = Array::scalar(0.2);
  // Whole-valued responses keep the integral map and window sums exact in
  // single, so the editions' wider steps change nothing.
  const Array exact = singleMapCells(1, 3, 20, 18, wholeValuedMaps(3, 20 * 18, 60));
  const InPlaceBoth e =
      callBothInPlace("vx_RegionBalance", {&h, &w, &n, &margin, &hr, &hc, &exact, &floor});
  ASSERT_TRUE(succeeded(e.wideResult) && succeeded(e.narrowResult));
  // Index 6 is the cell of maps, the argument the module rewrites.
  EXPECT_TRUE(sameContents(e.wide[6].get(), e.narrow[6].get()));
  // Shows that the module did change the maps; two untouched copies would also have compared
  // equal.
  EXPECT_FALSE(sameContents(e.wide[6].get(), exact.get()));

  // Real-valued responses: the local means may differ in their last bits.
  const Array real = randomMapCells(3, 20, 18, 70);
  const InPlaceBoth r =
      callBothInPlace("vx_RegionBalance", {&h, &w, &n, &margin, &hr, &hc, &real, &floor});
  ASSERT_TRUE(succeeded(r.wideResult) && succeeded(r.narrowResult));
  for (int m = 0; m < 3; ++m) {
    const auto a = singlesOf(cellOf(r.wide[6].get(), m)),
               b = singlesOf(cellOf(r.narrow[6].get(), m));
    // The allowance is a 1e-5 part of the value itself; the added 1e-30 keeps it above zero where
    // the value is 0.
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_NEAR(a[i], b[i], 1e-5f * std::fabs(a[i]) + 1e-30f);
  }
}

TEST(Editions, ValueBinsSaturatesIdenticallyAndNormalisesWithinALastBit) {
  const Array rows = Array::scalar(2), cols = Array::scalar(2), border = Array::scalar(1),
              h = Array::scalar(15), w = Array::scalar(13), binWidth = Array::scalar(0.11),
              numBins = Array::scalar(12), saturation = Array::scalar(1.3);
  // Four maps fill the 2 x 2 cell. Their values run from -1 to 4, so they fall on both sides of
  // zero and of the saturation argument, 1.3.
  std::vector<std::vector<float>> values;
  for (int m = 0; m < 4; ++m) values.push_back(randomSingles(15 * 13, 80 + m, -1, 4));
  const Array maps = singleMapCells(2, 2, 15, 13, values);
  // One element for each of the 12 bins, starting at zero. The module fills it in place, so it is
  // read back below as argument index 8.
  const Array histogram = Array::singles(12, 1, std::vector<float>(12, 0.0f));
  const InPlaceBoth r = callBothInPlace(
      "vx_ValueBins",
      {&rows, &cols, &maps, &border, &h, &w, &binWidth, &numBins, &histogram, &saturation});
  ASSERT_TRUE(succeeded(r.wideResult) && succeeded(r.narrowResult));
  EXPECT_TRUE(sameContents(r.wide[2].get(), r.narrow[2].get()));  // the saturated maps
  const auto a = singlesOf(r.wide[8].get()), b = singlesOf(r.narrow[8].get());
  for (std::size_t k = 0; k < a.size(); ++k) {
    // The allowance is the gap from a[k] to the next larger single, about 1.2e-7 for a bin at 1.
    // For a bin at 0 it is the smallest subnormal, so an empty bin must be empty in both editions
    // in all but name.
    EXPECT_LE(std::fabs(a[k] - b[k]), std::fabs(std::nextafter(a[k], 1e30f) - a[k])) << "bin " << k;
  }
}

TEST(Editions, ShapeWarpSharesOrientationsAndScales) {
  const std::size_t n = 400;
  const Array scaleShift = Array::scalar(1), rowStretch = Array::scalar(1.1),
              colStretch = Array::scalar(0.9), rotation = Array::scalar(2.5),
              numOrient = Array::scalar(16);
  const Array rows = Array::singles(n, 1, randomSingles(n, 1, -30, 30));
  const Array cols = Array::singles(n, 1, randomSingles(n, 2, -30, 30));
  // With 16 orientations, a range of -20 to 40 puts inputs beyond both ends of 0 to 15, so the
  // editions are also compared on orientations outside the range.
  const Array oris = Array::singles(n, 1, randomSingles(n, 3, -20, 40));
  const Array scales = Array::singles(n, 1, randomSingles(n, 4, 0, 3));
  const BothEditions r = callBoth(
      "vx_ShapeWarp",
      {&scaleShift, &rowStretch, &colStretch, &rotation, &rows, &cols, &oris, &scales, &numOrient},
      4);
  ASSERT_TRUE(succeeded(r.wide) && succeeded(r.narrow));
  EXPECT_TRUE(sameContents(r.wide.results[2].get(), r.narrow.results[2].get()));
  EXPECT_TRUE(sameContents(r.wide.results[3].get(), r.narrow.results[3].get()));
  // Positions are rounded to whole cells; the editions' products differ in
  // their last bits, which moves a position only next to a half.
  for (int slot = 0; slot < 2; ++slot) {
    const auto a = singlesOf(r.wide.results[slot].get()),
               b = singlesOf(r.narrow.results[slot].get());
    // One whole cell is the most a last bit can cost: a product just under 2.5 may round to 2 in
    // one edition and to 3 in the other.
    for (std::size_t i = 0; i < n; ++i) EXPECT_LE(std::fabs(a[i] - b[i]), 1.0f);
  }
}

TEST(Editions, PatchCutIsIdenticalAwayFromWholeNumbers) {
  const Array maps = randomMapCells(8, 30, 25, 100);  // 4 orientations, 2 scales
  const std::size_t pixels = 12 * 9;
  // The offset tables have the shape of the patch, 12 x 9, one row offset and one column offset
  // for each of its pixels.
  const Array rowTable = Array::singles(12, 9, randomSingles(pixels, 5, -14, 14));
  const Array colTable = Array::singles(12, 9, randomSingles(pixels, 6, -12, 12));
  // Fractional centres and random offsets make a position exactly on a whole number unlikely.
  // Close to one, a difference in the last bit could pick another cell, and the exact comparison
  // below would no longer hold.
  const Array rowCentre = Array::scalar(15.25), colCentre = Array::scalar(12.75),
              oriShift = Array::scalar(1.5), scaleShift = Array::scalar(0.25),
              mirror = Array::scalar(-1), numOrient = Array::scalar(4), numScale = Array::scalar(2),
              patchRows = Array::scalar(12), patchCols = Array::scalar(9);
  const BothEditions r =
      callBoth("vx_PatchCut",
               {&maps, &rowCentre, &colCentre, &oriShift, &scaleShift, &mirror, &rowTable,
                &colTable, &numOrient, &numScale, &patchRows, &patchCols},
               1);
  ASSERT_TRUE(succeeded(r.wide) && succeeded(r.narrow));
  EXPECT_TRUE(sameContents(r.wide.results[0].get(), r.narrow.results[0].get()));
}

TEST(Editions, BestMatchAndMatchPeaksAreTheSameInBoth) {
  std::vector<std::vector<float>> values;
  for (int t = 0; t < 6; ++t) values.push_back(randomSingles(40 * 36, 110 + t, -5, 20));
  const Array sum2 = singleMapCells(1, 6, 40, 36, values);
  std::vector<Array> neighbours;
  // Links the six templates in a ring, each to the next and the previous one: template 0 gets {1,
  // 5} and template 5 gets {0, 4}. Adding 5 instead of subtracting 1 keeps the index from going
  // negative at t = 0.
  for (int t = 0; t < 6; ++t) neighbours.push_back(Array::int32s(1, 2, {(t + 1) % 6, (t + 5) % 6}));
  const Array lists = Array::cell(1, 6, std::move(neighbours));
  const Array shiftRange = Array::scalar(0.3),
              sizes = Array::int32s(6, 1, {10, 10, 12, 12, 14, 14}), subsample = Array::scalar(2);
  const BothEditions best =
      callBoth("vx_BestMatch", {&lists, &sum2, &shiftRange, &sizes, &subsample}, 5);
  ASSERT_TRUE(succeeded(best.wide) && succeeded(best.narrow));
  for (int slot = 0; slot < 5; ++slot)
    EXPECT_TRUE(sameContents(best.wide.results[slot].get(), best.narrow.results[slot].get()))
        << slot;

  // The same six maps again, now arranged as a 3 x 2 cell instead of 1 x 6.
  const Array grid = singleMapCells(3, 2, 40, 36, values);
  const Array radius = Array::scalar(2), threshold = Array::scalar(5);
  const BothEditions peaks = callBoth("vx_MatchPeaks", {&grid, &radius, &threshold}, 1);
  ASSERT_TRUE(succeeded(peaks.wide) && succeeded(peaks.narrow));
  EXPECT_TRUE(sameContents(peaks.wide.results[0].get(), peaks.narrow.results[0].get()));
  // At least one column must come back, since two empty results would also have compared equal.
  EXPECT_GT(colsOf(peaks.wide.results[0].get()), 0u);
}

}  // namespace
}  // namespace vx::test
