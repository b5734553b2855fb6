/*
 * Calls vx_ShapeWarp through a host, as a caller would, and checks the shape, class and values of
 * its results and the messages of refused calls. Each test sets scalars in WarpArgs, builds
 * element arrays with row1 or directly, and sends both through warp, which puts them into the
 * module's argument order. The failure tests also pin the order of the entry's checks: class tests
 * first, then the range of numOrient, then element counts, and the orientation wrap last.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

// The defaults leave positions, orientations in [0, 16) and scales as they are, up to rounding of
// positions, so a test sets just what it is about. The fields are double so that values such as
// 3.99999999 or -1e300 reach the entry before it narrows them to single.
struct WarpArgs {
  double scaleShift = 0, rowStretch = 1, colStretch = 1, rotation = 0;
  double numOrient = 16;
};

// The scalars are locals whose addresses go into the call, so they have to live until it returns.
// The scalars surround the element arrays: four come first and numOrient last, as argument 9.
CallResult warp(const WarpArgs& a, const Array& row, const Array& col, const Array& ori,
                const Array& scale, int nout = 4, const std::string& edition = "edition64") {
  const Array s = Array::scalar(a.scaleShift), rs = Array::scalar(a.rowStretch),
              cs = Array::scalar(a.colStretch), r = Array::scalar(a.rotation),
              n = Array::scalar(a.numOrient);
  return hostFor(edition).call("vx_ShapeWarp", {&s, &rs, &cs, &r, &row, &col, &ori, &scale, &n},
                               nout);
}

Array row1(const std::vector<float>& v) { return Array::singles(1, v.size(), v); }

TEST(ShapeWarpEntry, RowOfElementsGivesFourColumnResults) {
  WarpArgs a;
  a.rotation = 8;  // a right angle of 16
  a.scaleShift = 2;
  const Array row = row1({0, 1, 2}), col = row1({1, 0, -1}), ori = row1({0, 9, 15}),
              scale = row1({0, 1, 2});
  const CallResult r = warp(a, row, col, ori, scale);
  ASSERT_TRUE(succeeded(r));
  ASSERT_EQ(r.results.size(), 4u);
  for (const Array& result : r.results) {
    EXPECT_EQ(classOf(result.get()), mxSINGLE_CLASS);
    EXPECT_EQ(rowsOf(result.get()), 3u);
    EXPECT_EQ(colsOf(result.get()), 1u);
  }
  // The shift of 2 doubles positions and the quarter turn maps (row, col) to (-2 col, 2 row): the
  // last element, row 2 and col -1, lands on row 2, col 4.
  EXPECT_EQ(singlesOf(r.results[0].get()), (std::vector<float>{-2, 0, 2}));
  EXPECT_EQ(singlesOf(r.results[1].get()), (std::vector<float>{0, 2, 4}));
  // 9 + 8 = 17 wraps to 1, and 15 + 8 = 23 wraps to 7.
  EXPECT_EQ(singlesOf(r.results[2].get()), (std::vector<float>{8, 1, 7}));
  EXPECT_EQ(singlesOf(r.results[3].get()), (std::vector<float>{2, 3, 4}));
}

TEST(ShapeWarpEntry, EmptyElementArraysGiveEmptyColumns) {
  const Array e = Array::zeros(mxSINGLE_CLASS, 0, 0);
  const CallResult r = warp({}, e, e, e, e);
  ASSERT_TRUE(succeeded(r));
  for (const Array& result : r.results) {
    EXPECT_EQ(rowsOf(result.get()), 0u);
    EXPECT_EQ(colsOf(result.get()), 1u);
  }
}

TEST(ShapeWarpEntry, ScalarsAreReadThroughSingle) {
  // scaleShift 0.1 becomes the single nearest 0.1; numOrient 16.7 is 16, and
  // 3.99999999 is 4 (single first), so 3.5 needs no wrap.
  const Array zero = row1({0}), ori = row1({3.5f});
  WarpArgs a;
  a.scaleShift = 0.1;
  a.numOrient = 3.99999999;
  CallResult r = warp(a, zero, zero, ori, zero);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(singlesOf(r.results[3].get())[0], 0.1f);
  EXPECT_EQ(singlesOf(r.results[2].get())[0], 3.5f);
  // The contrast to the call above: with 3 orientations 3.5 does wrap, which is what truncating
  // 3.99999999 before rounding to single would have given.
  a.numOrient = 3;
  r = warp(a, zero, zero, ori, zero);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(singlesOf(r.results[2].get())[0], 0.5f);
  a.numOrient = 16.7;
  a.rotation = 13;
  r = warp(a, zero, zero, ori, zero);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(singlesOf(r.results[2].get())[0], 0.5f);  // 16.5 - 16
}

TEST(ShapeWarpEntry, EachEditionRoundsItsOwnNearHalf) {
  WarpArgs a;
  a.scaleShift = 1;
  a.rotation = 2;
  a.numOrient = 8;
  const Array row = row1({-5}), col = row1({1.5f}), zero = row1({0});
  const CallResult r64 = warp(a, row, col, zero, zero, 4, "edition64");
  const CallResult r32 = warp(a, row, col, zero, zero, 4, "edition32");
  ASSERT_TRUE(succeeded(r64));
  ASSERT_TRUE(succeeded(r32));
  // The negated row coordinate lies next to -6.5. Just below it, floor(x + 0.5) gives -7; at
  // exactly -6.5 it gives -6.
  EXPECT_EQ(singlesOf(r64.results[0].get())[0], -7.0f);
  EXPECT_EQ(singlesOf(r32.results[0].get())[0], -6.0f);
}

TEST(ShapeWarpEntry, AnyDoubleElementArrayEndsTheCall) {
  for (int bad = 0; bad < 4; ++bad) {
    std::vector<Array> arrays;
    for (int k = 0; k < 4; ++k)
      arrays.push_back(k == bad ? Array::doubles(1, 2, {1, 2}) : row1({1, 2}));
    WarpArgs a;
    a.numOrient = 0;  // also a safety error, but the class test comes first
    EXPECT_TRUE(failedWith(warp(a, arrays[0], arrays[1], arrays[2], arrays[3]),
                           "warning !! single precision required."))
        << "argument " << bad + 5;
  }
}

// Two faults at once: a double element array and a fault found while
// reading or by a safety check. The class message decides.
TEST(ShapeWarpEntry, TwoFaultsAtOnceTheClassTestDecides) {
  struct Case {
    const char* what;
    double numOrient;
    std::size_t shortArray;  // 0-based among the four element arrays, 4 for none
  };
  // The first fault arises when numOrient is read, the other two in the checks after reading, so
  // each comes later than the class tests.
  const std::vector<Case> cases = {
      {"numOrient beyond 32 bits", 1e10, 4},
      {"numOrient 0", 0, 4},
      {"a column array shorter than the rows", 16, 1},
  };
  for (const Case& c : cases) {
    WarpArgs a;
    a.numOrient = c.numOrient;
    std::vector<Array> arrays;
    for (std::size_t k = 0; k < 4; ++k) {
      // The double array is elemOri. In the last case the short elemCol precedes it in argument
      // order, yet its length is tested later.
      arrays.push_back(k == 2              ? Array::doubles(1, 2, {1, 2})
                       : k == c.shortArray ? row1({1})
                                           : row1({1, 2}));
    }
    EXPECT_TRUE(failedWith(warp(a, arrays[0], arrays[1], arrays[2], arrays[3]),
                           "warning !! single precision required."))
        << c.what;
  }
}

TEST(ShapeWarpEntry, SafetyErrorsNameArgumentExpectedAndFound) {
  const Array three = row1({0, 1, 2}), two = row1({0, 1});
  WarpArgs low;
  // Truncation turns 0.9 into 0, the value the message reports.
  low.numOrient = 0.9;
  EXPECT_TRUE(
      failedMentioning(warp(low, three, three, three, three),
                       {"vx_ShapeWarp", "argument 9 (numOrient)", "at least 1", "found 0"}));
  EXPECT_TRUE(
      failedMentioning(warp({}, three, two, three, three),
                       {"argument 6 (elemCol)", "at least 3 elements", "a 1 x 2 single array"}));
  EXPECT_TRUE(
      failedMentioning(warp({}, three, three, two, three), {"argument 7 (elemOri)", "at least 3"}));
  EXPECT_TRUE(failedMentioning(warp({}, three, three, three, two),
                               {"argument 8 (elemScale)", "at least 3"}));
  // Subtracting 16 leaves 1e30 unchanged in single, so the wrap stops there and reports the
  // 0-based element.
  EXPECT_TRUE(
      failedMentioning(warp({}, three, three, row1({1, 1e30f, 2}), three),
                       {"argument 7 (elemOri)", "[0, numOrient)", "1e+30", "element 1 (0-based)"}));
  WarpArgs infinite;
  infinite.rotation = -1e300;  // -inf in single
  // The message shows rotation + elemOri, so an infinite rotation is reported under elemOri, at
  // the first element.
  EXPECT_TRUE(failedMentioning(warp(infinite, three, three, three, three),
                               {"argument 7 (elemOri)", "-inf", "element 0"}));
}

TEST(ShapeWarpEntry, LongerArraysAreReadOnlyUpToTheRowCount) {
  const Array row = row1({1, 2}), col = row1({0, 0, 7, 7}), ori = row1({1, 2, 3}),
              scale = row1({0, 0, 9});
  const Array before = col.clone();
  // Two rows make numElements 2, so the surplus values 7, 7, 3 and 9 play no part. With nout 1 the
  // entry sets the first result alone.
  const CallResult r = warp({}, row, col, ori, scale, 1);
  ASSERT_TRUE(succeeded(r));
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(singlesOf(r.results[0].get()), (std::vector<float>{1, 2}));
  EXPECT_TRUE(sameContents(col.get(), before.get()));
}

}  // namespace
}  // namespace vx::test
