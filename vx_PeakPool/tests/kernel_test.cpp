#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx/edition.hpp"
#include "vx_PeakPool/kernel.hpp"

namespace vx::pool {
namespace {

using Entry3 = std::tuple<int, int, int>;

std::vector<Entry3> entriesOf(const ShiftTable& t) {
  std::vector<Entry3> out;
  for (std::size_t k = 0; k < t.shiftRow.size(); ++k)
    out.emplace_back(t.shiftRow[k], t.shiftCol[k], t.shiftOri[k]);
  return out;
}

// The spatial offset of every slot, taken from place 0 of each slot.
std::vector<std::pair<int, int>> slotOffsets(const ShiftTable& t, int oriSpan) {
  std::vector<std::pair<int, int>> out;
  const std::size_t perSlot = static_cast<std::size_t>(2 * oriSpan + 1);
  for (std::size_t k = 0; k < t.shiftRow.size(); k += perSlot)
    out.emplace_back(t.shiftRow[k], t.shiftCol[k]);
  return out;
}

TEST(ShiftTable, AngleConstantIsOneStepBelowSinglePi) {
  // The single nearest pi lies above pi and the next one down lies below it, so half the constant
  // stays short of pi/2 and keeps a small positive cosine.
  EXPECT_EQ(kAngleConstant, std::nextafter(static_cast<float>(M_PI), 0.0f));
}

TEST(ShiftTable, OrientationZeroOfSixteenWithSpansTwoAndOne) {
  const std::vector<Entry3> expected = {{0, 0, 0},   {0, 0, 15}, {0, 0, 1},   {-1, 0, 0},
                                        {-1, 0, 15}, {-1, 0, 1}, {1, 0, 0},   {1, 0, 15},
                                        {1, 0, 1},   {-2, 0, 0}, {-2, 0, 15}, {-2, 0, 1},
                                        {2, 0, 0},   {2, 0, 15}, {2, 0, 1}};
  EXPECT_EQ(entriesOf(buildShiftTable(0, 16, 2, 1)), expected);
}

TEST(ShiftTable, SlotOffsetsOfSlantedAndNearVerticalOrientations) {
  using Offsets = std::vector<std::pair<int, int>>;
  // pi/4: halves round upward, so the small distances repeat.
  EXPECT_EQ(slotOffsets(buildShiftTable(4, 16, 3, 0), 0),
            (Offsets{{0, 0}, {-1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-2, -2}, {2, 2}}));
  // Just below pi/2: the cosine is about 7.5e-8, so every row offset is 0.
  EXPECT_EQ(slotOffsets(buildShiftTable(8, 16, 2, 0), 0),
            (Offsets{{0, 0}, {0, -1}, {0, 1}, {0, -2}, {0, 2}}));
  // 3 pi/4.
  EXPECT_EQ(slotOffsets(buildShiftTable(12, 16, 1, 0), 0), (Offsets{{0, 0}, {1, -1}, {-1, 1}}));
}

TEST(ShiftTable, OrientationsWithinASlotWrapOnce) {
  const ShiftTable t = buildShiftTable(0, 16, 0, 2);
  EXPECT_EQ(t.shiftOri, (std::vector<std::int32_t>{0, 15, 1, 14, 2}));
  // The span equals the orientation count, so raw values run from 3 - 4 = -1 to 3 + 4 = 7 and a
  // single correction by 4 brings each into 0 to 3; orientations then repeat.
  const ShiftTable full = buildShiftTable(3, 4, 0, 4);
  EXPECT_EQ(full.shiftOri, (std::vector<std::int32_t>{3, 2, 0, 1, 1, 0, 2, 3, 3}));
}

TEST(ShiftTable, NineOrientationsThirdOfAHalfTurnDependsOnEdition) {
  // The default edition rounds the product before dividing and its cosine
  // lies just below one half; the 32-bit edition's lies just above.
  const auto offsets = slotOffsets(buildShiftTable(3, 9, 1, 0), 0);
  if (kEdition32) {
    EXPECT_EQ(offsets[1].first, -1);
    EXPECT_EQ(offsets[2].first, 1);
  } else {
    EXPECT_EQ(offsets[1].first, 0);
    EXPECT_EQ(offsets[2].first, 0);
  }
  const float singleProduct = 3.0f * kAngleConstant;
  const float expected = kEdition32
                             ? static_cast<float>(3.0 * static_cast<double>(kAngleConstant) / 9.0)
                             : singleProduct / 9.0f;
  EXPECT_EQ(shiftAngle(3, 9), expected);
}

// Maps of orientation-fastest order filled with values from `fill`.
std::vector<std::vector<float>> makeMaps(int count, int h, int w, std::uint32_t seed, bool coarse) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> small(0, 3);
  std::uniform_real_distribution<float> real(-1.0f, 1.0f);
  std::vector<std::vector<float>> maps(static_cast<std::size_t>(count),
                                       std::vector<float>(static_cast<std::size_t>(h * w)));
  for (auto& m : maps)
    for (float& v : m) v = coarse ? static_cast<float>(small(gen)) : real(gen);
  return maps;
}

template <typename T>
std::vector<T> valuesOf(vx::MapView<T> map) {
  return std::vector<T>(map.data(), map.data() + map.count());
}

ConstMapSet viewsOf(const std::vector<std::vector<float>>& maps, int h, int w) {
  ConstMapSet set;
  for (const auto& m : maps) set.emplace_back(m.data(), h, w);
  return set;
}

TEST(Pooling, NoShiftsSamplesTheGridAndTracesZero) {
  const int h = 7, w = 5;
  const auto maps = makeMaps(2, h, w, 1, false);
  const PoolResult r = poolMax1Maps(viewsOf(maps, h, w), h, w, 2, 1, 0, 0, 2, machineSettings());
  ASSERT_EQ(r.max1Height, 3);
  ASSERT_EQ(r.max1Width, 2);
  for (int m = 0; m < 2; ++m)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.max1Maps[m](i, j), maps[m][(2 * i) + (2 * j) * h]);
        EXPECT_EQ(r.max1Trace[m](i, j), 0);
      }
}

TEST(Pooling, TiesGoToTheLowestShiftAndOutOfMapShiftsAreSkipped) {
  // One orientation, shifts (0,0), (-1,0), (1,0) at orientation 0 of 1.
  const int h = 4, w = 1;
  std::vector<std::vector<float>> maps = {{5.0f, 5.0f, 2.0f, 9.0f}};
  const PoolResult r = poolMax1Maps(viewsOf(maps, h, w), h, w, 1, 1, 1, 0, 1, machineSettings());
  // Row 0: backward shift leaves the map; forward ties with the centre.
  EXPECT_EQ(valuesOf(r.max1Maps[0]), (std::vector<float>{5.0f, 5.0f, 9.0f, 9.0f}));
  EXPECT_EQ(valuesOf(r.max1Trace[0]), (std::vector<std::int32_t>{0, 0, 2, 0}));
}

TEST(Pooling, SubsampleBeyondTheMapGivesEmptyMaps) {
  const auto maps = makeMaps(1, 3, 3, 2, false);
  const PoolResult r = poolMax1Maps(viewsOf(maps, 3, 3), 3, 3, 1, 1, 1, 0, 4, machineSettings());
  EXPECT_EQ(r.max1Height, 0);
  EXPECT_EQ(r.max1Maps[0].count(), 0);
}

TEST(Pooling, NaNAndVeryLowResponsesAreNeverSelected) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::vector<float>> maps = {{nan, -2e10f, nan}};
  const PoolResult r = poolMax1Maps(viewsOf(maps, 3, 1), 3, 1, 1, 1, 1, 0, 1, machineSettings());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.max1Maps[0](i, 0), -1e10f);
    EXPECT_EQ(r.max1Trace[0](i, 0), 0);
  }
}

// Every thread count and instruction set gives the reference's bits: many
// maps, and one map of many column strips; column lengths off the vector
// width, long enough for every block size of steps 1, 2 and 3, and of 1024
// and 2048 rows; NaN among the responses.
TEST(Pooling, FastFormMatchesTheReferenceBitForBit) {
  struct Case {
    int numOrient, numScale, h, w, along, ori, sub;
    bool coarse;
  };
  const std::vector<Case> cases = {{16, 1, 33, 29, 3, 1, 2, true},
                                   {8, 2, 20, 17, 2, 2, 3, false},
                                   {9, 1, 11, 40, 4, 0, 1, true},
                                   {4, 1, 5, 5, 6, 4, 2, true},
                                   {3, 2, 9, 2, 1, 1, 5, false},
                                   {16, 1, 64, 64, 3, 1, 2, false},
                                   {1, 1, 43, 700, 2, 0, 1, true},
                                   {2, 1, 300, 90, 3, 1, 1, false},
                                   {16, 1, 90, 24, 3, 1, 2, true},
                                   {3, 1, 77, 30, 2, 1, 2, false},
                                   {4, 1, 150, 12, 3, 1, 3, true},
                                   // Columns a multiple of 4 kB apart take the staggered
                                   // loops: subsamples 1, 2 and 3, maps narrower than a strip
                                   // and wider, shifts reaching past the edges, several scales,
                                   // columns too short to stagger.
                                   {16, 1, 1024, 40, 3, 1, 2, true},
                                   {3, 2, 1024, 5, 2, 1, 1, false},
                                   {4, 1, 2048, 9, 4, 2, 3, true},
                                   {1, 1, 1024, 3, 9, 0, 1, false},
                                   {2, 1, 1024, 4, 1, 1, 300, true}};
  std::uint32_t seed = 10;
  for (const Case& c : cases) {
    auto maps = makeMaps(c.numOrient * c.numScale, c.h, c.w, seed++, c.coarse);
    maps[0][3] = std::numeric_limits<float>::quiet_NaN();
    const ConstMapSet set = viewsOf(maps, c.h, c.w);
    const PoolResult ref =
        poolMax1MapsReference(set, c.h, c.w, c.numOrient, c.numScale, c.along, c.ori, c.sub);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      const PoolResult fast =
          poolMax1Maps(set, c.h, c.w, c.numOrient, c.numScale, c.along, c.ori, c.sub, run);
      ASSERT_EQ(fast.max1Maps.size(), ref.max1Maps.size());
      for (std::size_t m = 0; m < ref.max1Maps.size(); ++m) {
        const auto a = valuesOf(fast.max1Maps[m]);
        const auto b = valuesOf(ref.max1Maps[m]);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0)
              << setting << ": map " << m << " element " << i;
        }
        ASSERT_EQ(valuesOf(fast.max1Trace[m]), valuesOf(ref.max1Trace[m]))
            << setting << ": map " << m;
      }
      // The MAX1 maps alone (no trace maps handed over): the same bits, into
      // maps of NaNs so that a value left unwritten shows.
      const std::int32_t mh = ref.max1Height, mw = ref.max1Width;
      std::vector<std::vector<float>> alone(
          ref.max1Maps.size(),
          std::vector<float>(static_cast<std::size_t>(mh) * mw, std::nanf("")));
      MapSet aloneMaps;
      for (auto& map : alone) aloneMaps.emplace_back(map.data(), mh, mw);
      poolMax1MapsInto(set, c.h, c.w, c.numOrient, c.numScale, ref.shiftTables, c.sub, aloneMaps,
                       IntMapSet{}, run);
      for (std::size_t m = 0; m < alone.size(); ++m) {
        const auto b = valuesOf(ref.max1Maps[m]);
        ASSERT_EQ(alone[m].size(), b.size());
        for (std::size_t i = 0; i < b.size(); ++i) {
          ASSERT_EQ(std::memcmp(&alone[m][i], &b[i], sizeof(float)), 0)
              << setting << ": MAX1 alone, map " << m << " element " << i;
        }
      }
    });
  }
}

}  // namespace
}  // namespace vx::pool
