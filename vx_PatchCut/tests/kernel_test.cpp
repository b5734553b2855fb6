#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vx/edition.hpp"
#include "vx_PatchCut/kernel.hpp"

namespace vx::patch {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Maps whose element (r, c) of map m is 100 m + 10 r + c + 1, so every
// value names where it came from and 0 means "not read".
struct Source {
  std::vector<std::vector<float>> values;
  ConstMapSet maps;
  Source(int count, int h, int w) {
    values.assign(static_cast<std::size_t>(count),
                  std::vector<float>(static_cast<std::size_t>(h * w)));
    for (int m = 0; m < count; ++m) {
      for (int c = 0; c < w; ++c)
        for (int r = 0; r < h; ++r)
          values[m][r + c * h] = static_cast<float>(100 * m + 10 * r + c + 1);
      maps.emplace_back(values[m].data(), h, w);
    }
  }
};

CutParameters params(std::int32_t numOrient, std::int32_t numScale, std::int32_t patchRows,
                     std::int32_t patchCols) {
  CutParameters p;
  p.numOrient = numOrient;
  p.numScale = numScale;
  p.patchRows = patchRows;
  p.patchCols = patchCols;
  return p;
}

TEST(SourceLine, TableEntryTruncatedBeforeTheCentre) {
  struct Case {
    float entry, centre;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, -0.5f, 0},                 // trunc(-0.5) is 0: row 0
      {-1, 0, -1},                   // -1 is outside
      {-1.7f, 3, 2},                 // -1.7 counts as -1 (not 1.3 -> 1)
      {2.7f, 0.5f, 2},               // 2.7 counts as 2 (not 3.2 -> 3)
      {3.9f, 0, 3},     {4, 0, -1},  // the extent itself is outside
      {0.5f, -0.9f, 0},              // 0 + -0.9 truncates to 0
      {kNaN, 1, -1},    {kInf, -kInf, -1}, {1, kNaN, -1},
      {3e9f, -3e9f, 0},  // a whole-number entry beyond the 32-bit range stays whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sourceLine(c.entry, c.centre, 4), c.expected) << c.entry << " + " << c.centre;
  }
}

TEST(SourceScale, ShiftWithoutWrap) {
  struct Case {
    float shift;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {0, {0, 1, 2}},     {1, {1, 2, -1}},  // the last scale has no source
      {-0.5f, {0, 0, 1}},                   // trunc(-0.5) = trunc(0.5) = 0
      {-1, {-1, 0, 1}},   {2.9f, {2, -1, -1}}, {kNaN, {-1, -1, -1}}, {-kInf, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> got;
    for (std::int32_t s = 0; s < 3; ++s) got.push_back(sourceScale(s, c.shift, 3));
    EXPECT_EQ(got, c.expected) << c.shift;
  }
}

TEST(SourceOrientation, ShiftWrapsAndReflectionFollows) {
  struct Case {
    float shift, mirror;
    std::vector<std::int32_t> expected;
  };  // o = 0, 1, 8, 15
  const Case cases[] = {
      {0, 0, {0, 1, 8, 15}},     {-1, 0, {15, 0, 7, 14}},
      {0, -1, {0, 15, 8, 1}},    {1, -1, {15, 14, 7, 0}},  // shift first, then reflect
      {17.5f, 0, {1, 2, 9, 0}},                            // 17.5 -> 17 -> 1
      {-33, 0, {15, 0, 7, 14}},                            // three additions of 16
      {-0.5f, 0, {0, 0, 7, 14}},                           // trunc(-0.5) = 0, trunc(0.5) = 0
      {0, kNaN, {0, 1, 8, 15}},                            // NaN does not reflect
      {0, -0.0f, {0, 1, 8, 15}},                           // nor does -0
      {1e20f, 0, {0, 0, 0, 0}},  // the shift swamps o; 1e20 is a multiple of 16
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> got;
    for (std::int32_t o : {0, 1, 8, 15}) got.push_back(sourceOrientation(o, c.shift, c.mirror, 16));
    EXPECT_EQ(got, c.expected) << c.shift << " mirror " << c.mirror;
  }
  EXPECT_EQ(sourceOrientation(0, 0, -1, 1), 0);
}

TEST(SumsNearAWholeNumber, TruncateInTheEditionsOwnPrecision) {
  // 1 + (-2^-30) is 1 in single but just below 1 in double.
  const float below = -0x1p-30f;
  const std::int32_t expected = kEdition32 ? 0 : 1;
  EXPECT_EQ(sourceLine(1, below, 4), expected);
  EXPECT_EQ(sourceScale(1, below, 3), expected);
  EXPECT_EQ(sourceOrientation(1, below, 0, 16), expected);
  // The same through a whole cut: pixel 0 reads row 1 or row 0 of map 0.
  const Source src(1, 3, 1);
  CutParameters p = params(1, 1, 1, 1);
  p.rowCentre = below;
  const float rowTable[1] = {1}, colTable[1] = {0};
  EXPECT_EQ(cutPatches(src.maps, 3, 1, rowTable, colTable, p)[0][0], kEdition32 ? 1.0f : 11.0f);
}

TEST(CutPatches, ShiftsMirrorAndBordersOnASmallSet) {
  // Two orientations, two scales, 4 x 3 maps; 2 x 2 patches centred on
  // (1, 1) with offsets (-1, 0), (0, 0), (2, 3), (3, -2) in pixel order.
  const Source src(4, 4, 3);
  const float rowTable[4] = {-1, 0, 2, 3};
  const float colTable[4] = {0, 0, 3, -2};
  CutParameters p = params(2, 2, 2, 2);
  p.rowCentre = 1;
  p.colCentre = 1;
  // Pixel 0 reads (0, 1), pixel 1 (1, 1), pixel 2 (3, 4) is outside, pixel 3 (4, -1) outside.
  auto at = [](int m, int r, int c) { return static_cast<float>(100 * m + 10 * r + c + 1); };
  std::vector<FloatBuffer> got = cutPatches(src.maps, 4, 3, rowTable, colTable, p);
  ASSERT_EQ(got.size(), 4u);
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(got[m].height(), 2);
    EXPECT_EQ(got[m].width(), 2);
    EXPECT_EQ(got[m].values(), (std::vector<float>{at(m, 0, 1), at(m, 1, 1), 0, 0})) << m;
  }
  // scaleShift 1: scale 0 reads scale 1, scale 1 stays 0. oriShift 1 swaps
  // the two orientations.
  p.scaleShift = 1;
  p.oriShift = 1;
  got = cutPatches(src.maps, 4, 3, rowTable, colTable, p);
  EXPECT_EQ(got[0][1], at(3, 1, 1));
  EXPECT_EQ(got[1][1], at(2, 1, 1));
  EXPECT_EQ(got[2].values(), std::vector<float>(4, 0.0f));
  EXPECT_EQ(got[3].values(), std::vector<float>(4, 0.0f));
}

TEST(CutPatches, NoOrientationsOrNoScalesGiveNoPatches) {
  const Source src(2, 2, 2);
  const float table[1] = {0};
  EXPECT_TRUE(cutPatches(src.maps, 2, 2, table, table, params(0, 2, 1, 1)).empty());
  EXPECT_TRUE(cutPatches(src.maps, 2, 2, table, table, params(2, 0, 1, 1)).empty());
  const auto empty = cutPatches(src.maps, 2, 2, nullptr, nullptr, params(2, 1, 0, 3));
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[1].width(), 3);
  EXPECT_EQ(empty[1].count(), 0);
}

TEST(CutPatches, FastFormMatchesTheReferenceBitForBit) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> offset(-12.0f, 12.0f);
  std::uniform_real_distribution<float> centre(-3.0f, 14.0f);
  const float specials[] = {kNaN, kInf, -kInf, -0.5f, -1.0f, 0.999999f, -0.0f, 1e30f};
  for (int trial = 0; trial < 40; ++trial) {
    const int numOrient = 1 + trial % 5, numScale = 1 + trial % 3;
    const int h = 5 + trial % 7, w = 3 + trial % 4;
    const Source src(numOrient * numScale, h, w);
    CutParameters p = params(numOrient, numScale, 3 + trial % 4, 2 + trial % 5);
    const std::size_t pixels = static_cast<std::size_t>(p.patchRows) * p.patchCols;
    std::vector<float> rowTable(pixels), colTable(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      rowTable[i] = offset(gen);
      colTable[i] = offset(gen);
    }
    rowTable[trial % pixels] = specials[trial % 8];
    colTable[(trial * 7) % pixels] = specials[(trial + 3) % 8];
    p.rowCentre = centre(gen);
    p.colCentre = centre(gen);
    p.oriShift = offset(gen);
    p.scaleShift = (trial % 4) - 1.5f;
    p.mirror = trial % 3 == 0 ? -1.0f : 0.0f;
    const auto fast = cutPatches(src.maps, h, w, rowTable.data(), colTable.data(), p);
    const auto reference = cutPatchesReference(src.maps, h, w, rowTable.data(), colTable.data(), p);
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t m = 0; m < fast.size(); ++m) {
      ASSERT_EQ(fast[m].values(), reference[m].values()) << "trial " << trial << " patch " << m;
    }
  }
}

}  // namespace
}  // namespace vx::patch
