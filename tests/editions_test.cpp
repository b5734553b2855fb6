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
  CallResult wide;   // default edition
  CallResult narrow; // 32-bit edition
};

BothEditions callBoth(const std::string& module, std::initializer_list<const Array*> args, int nout) {
  BothEditions both;
  both.wide = hostFor("edition64").call(module, args, nout);
  both.narrow = hostFor("edition32").call(module, args, nout);
  return both;
}

Array randomMapCells(std::size_t count, std::size_t h, std::size_t w, std::uint32_t seed) {
  std::vector<std::vector<float>> values;
  for (std::size_t m = 0; m < count; ++m) values.push_back(randomSingles(h * w, seed + static_cast<std::uint32_t>(m), 0, 1));
  return singleMapCells(1, count, h, w, values);
}

TEST(Editions, PeakPoolDiffersOnlyWhereAShiftTableDiffers) {
  for (int numOrient : {8, 9, 16}) {
    const Array n = Array::scalar(numOrient);
    const Array maps = randomMapCells(static_cast<std::size_t>(numOrient), 24, 20, 40);
    const Array along = Array::scalar(3), ori = Array::scalar(1), sub = Array::scalar(2);
    const BothEditions r = callBoth("vx_PeakPool", {&n, &maps, &along, &ori, &sub}, 5);
    ASSERT_TRUE(succeeded(r.wide));
    ASSERT_TRUE(succeeded(r.narrow));
    int differingTables = 0;
    for (int m = 0; m < numOrient; ++m) {
      const bool sameTable = sameContents(cellOf(r.wide.results[2].get(), m), cellOf(r.narrow.results[2].get(), m)) &&
                             sameContents(cellOf(r.wide.results[3].get(), m), cellOf(r.narrow.results[3].get(), m));
      EXPECT_TRUE(sameContents(cellOf(r.wide.results[4].get(), m), cellOf(r.narrow.results[4].get(), m)));
      if (sameTable) {
        EXPECT_TRUE(sameContents(cellOf(r.wide.results[0].get(), m), cellOf(r.narrow.results[0].get(), m)));
        EXPECT_TRUE(sameContents(cellOf(r.wide.results[1].get(), m), cellOf(r.narrow.results[1].get(), m)));
      } else {
        ++differingTables;
      }
    }
    // Only nine orientations put an angle a third of a half-turn from a
    // representable product: orientations 3 and 6 there.
    EXPECT_EQ(differingTables, numOrient == 9 ? 2 : 0) << numOrient << " orientations";
  }
}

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
    const auto rows = randomSingles(12, 7 + t, -8, 8), cols = randomSingles(12, 17 + t, -8, 8);
    std::vector<float> oris(12), zeros(12, 0), lambdas = randomSingles(12, 27 + t, 0.1f, 2), logZ = randomSingles(12, 37 + t, 0, 1);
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
      differing += a[i] != b[i];
    }
  }
  EXPECT_GT(differing, 0);  // the editions do round differently on such input
}

}  // namespace
}  // namespace vx::test
