#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx/edition.hpp"
#include "vx_ValueBins/kernel.hpp"

namespace vx::bins {
namespace {

using Values = std::vector<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MapSet viewsOf(std::vector<Values>& maps, int h, int w) {
  MapSet set;
  for (auto& m : maps) set.emplace_back(m.data(), h, w);
  return set;
}

float saturatedOne(float r, float s) {
  Values v = {r};
  std::vector<Values> maps = {v};
  saturateMaps(viewsOf(maps, 1, 1), 1, 1, s, machineSettings());
  return maps[0][0];
}

TEST(SaturateMaps, FixedPointsAndLimits) {
  EXPECT_EQ(saturatedOne(0.0f, 2.0f), 0.0f);
  for (float s : {0.5f, 2.0f, 30.0f}) {
    EXPECT_EQ(saturatedOne(10.0f * s, s), s);
    EXPECT_EQ(saturatedOne(1e30f, s), s);
    EXPECT_EQ(saturatedOne(-10.0f * s, s), -s);
    EXPECT_EQ(saturatedOne(-1e30f, s), -s);
  }
  EXPECT_TRUE(std::isnan(saturatedOne(kNaN, 1.0f)));
}

TEST(SaturateMaps, FollowsTanhAndIsOdd) {
  // S tanh(r / S), within one unit in the last place of the single result.
  const float s = 3.0f;
  for (float r = -40.0f; r <= 40.0f; r += 0.37f) {
    const float got = saturatedOne(r, s);
    const float ref = static_cast<float>(s * std::tanh(static_cast<double>(r) / s));
    EXPECT_LE(std::fabs(got - ref), std::fabs(std::nextafter(ref, 1e9f) - ref)) << r;
    EXPECT_LE(std::fabs(got), s);
    // Oddness: the formula is not symmetric in rounding, so allow one unit.
    EXPECT_NEAR(saturatedOne(-r, s), -got, std::fabs(std::nextafter(got, 1e9f) - got)) << r;
  }
  // Slope 1 at 0.
  EXPECT_NEAR(saturatedOne(1e-4f, s), 1e-4f, 1e-10f);
}

TEST(SaturateMaps, EveryElementOfEveryMapAndSharedDataTwice) {
  std::vector<Values> maps = {{0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f},
                              {-1.0f, -3.0f, 0.25f, 9.0f, 0.0f, 7.0f}};
  const std::vector<Values> before = maps;
  saturateMaps(viewsOf(maps, 2, 3), 2, 3, 4.0f, machineSettings());
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(maps[k][i], saturatedOne(before[k][i], 4.0f));

  Values data = before[0];
  const MapSet shared = {FloatMap(data.data(), 2, 3), FloatMap(data.data(), 2, 3)};
  saturateMaps(shared, 2, 3, 4.0f, machineSettings());
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(data[i], saturatedOne(saturatedOne(before[0][i], 4.0f), 4.0f));
  EXPECT_LT(data[5], maps[0][5]);  // twice squashed is lower
}

TEST(SaturateMaps, OnlyTheFirstHeightTimesWidthElements) {
  std::vector<Values> maps = {{50.0f, 50.0f, 50.0f, 50.0f, 50.0f}};
  saturateMaps(viewsOf(maps, 2, 2), 2, 2, 1.0f, machineSettings());
  EXPECT_EQ(maps[0][3], 1.0f);
  EXPECT_EQ(maps[0][4], 50.0f);
}

TEST(BinOf, FloorsClampsTheTopAndSendsNegativesToBinZero) {
  struct Case {
    float v, w;
    int numBins, bin;
  };
  const std::vector<Case> cases = {
      {0.0f, 0.1f, 10, 0},
      {0.75f, 0.25f, 10, 3},  // on an edge: k * w goes to bin k
      {0.5f, 0.25f, 10, 2},
      {0.7499f, 0.25f, 10, 2},
      {1.0f, 0.1f, 20, 10},  // 1 / 0.1f is exactly
                             // 10 in single
      {1.0f, 0.1f, 5, 4},    // at or above the last bin
      {1e30f, 0.1f, 5, 4},
      {kNaN, 0.1f, 5, 4},
      {-0.01f, 0.1f, 5, 0},
      {-1e30f, 0.1f, 5, 0},
      {3.0f, 1.0f, 1, 0},  // one bin takes everything
      {1.0f, 0.0f, 4, 3},
      {-1.0f, 0.0f, 4, 0},
      {0.0f, 0.0f, 4, 3},  // w = 0: inf, -inf, NaN
  };
  for (const Case& c : cases) EXPECT_EQ(binOf(c.v, c.w, c.numBins), c.bin) << c.v << " / " << c.w;
  // With more than 2^24 bins the single last index 2^24 + 3 rounds up to
  // 2^24 + 4 = numBins; the index still stops at numBins - 1.
  EXPECT_EQ(binOf(1e30f, 1.0f, (1 << 24) + 4), (1 << 24) + 3);
  EXPECT_EQ(binOf(kNaN, 1.0f, 0x7fffffff), 0x7ffffffe);
}

TEST(BinOf, MatchesTheFloorOfTheSingleQuotient) {
  // The plain rule with the library floor, over quotients of every size.
  const auto plain = [](float v, float w, int numBins) {
    const float last = static_cast<float>(numBins - 1);
    const float b = std::floor(v / w);
    const float kept = b < last ? b : last;
    return kept < 0.0f ? 0 : static_cast<int>(kept);
  };
  std::vector<float> values = {
      0.0f,        -0.0f,       0.5f,       -0.5f,
      1.0f,        -1.0f,       8388607.5f, 8388608.0f,
      -8388607.5f, 16777217.0f, 3e9f,       -3e9f,
      1e-45f,      -1e-45f,     kNaN,       std::numeric_limits<float>::infinity()};
  for (float v = -100.0f; v < 100.0f; v += 0.0137f) values.push_back(v);
  for (float w : {0.02f, 0.1f, 1.0f, 3.0f, 1e-6f})
    for (float v : values)
      for (int numBins : {1, 7, 50, 1000000})
        ASSERT_EQ(binOf(v, w, numBins), plain(v, w, numBins)) << v << " / " << w;
}

TEST(AccumulateHistogram, ThreeByThreeWithBorderZeroCountsTheTopLeftBlock) {
  // Rows 0-1 and columns 0-1 are counted; the last row and column are not.
  std::vector<Values> maps = {{0.1f, 1.1f, 2.9f, 1.2f, 0.2f, 2.8f, 2.7f, 2.6f, 2.5f}};
  Values hist(4, 0.0f);
  accumulateHistogram(viewsOf(maps, 3, 3), 3, 3, 0, 1.0f, 3, hist.data(), machineSettings());
  EXPECT_EQ(hist, (Values{0.5f, 0.5f, 0.0f, 0.0f}));  // 2 / 4 each; the fourth value untouched
}

TEST(AccumulateHistogram, FrameIsOneWiderAtTheHighEnd) {
  // 6 x 5 with border 1: rows 1..3, columns 1..2.
  const int h = 6, w = 5;
  std::vector<Values> maps = {Values(h * w, 5.0f)};
  for (int q = 1; q <= 2; ++q)
    for (int r = 1; r <= 3; ++r) maps[0][static_cast<std::size_t>(r + q * h)] = 0.0f;
  Values hist(6, 0.0f);
  accumulateHistogram(viewsOf(maps, h, w), h, w, 1, 1.0f, 6, hist.data(), machineSettings());
  EXPECT_EQ(hist, (Values{1.0f, 0, 0, 0, 0, 0}));
}

TEST(AccumulateHistogram, PrefilledBinsNaNAndNegatives) {
  // 5 x 3, border 0: rows 0..3 of columns 0 and 1 are counted, eight values.
  const float x = 9.9f;  // left out: row 4 and column 2
  std::vector<Values> maps = {
      {0.1f, 0.6f, kNaN, -0.2f, x, 0.4f, 1.0f, 1.2f, 3.3f, x, x, x, x, x, x}};
  // w = 0.5, four bins: 0.1, -0.2 (negative: bin 0), 0.4 -> 0; 0.6 -> 1;
  // 1.0 (on the edge), 1.2 -> 2; NaN, 3.3 (above the top) -> 3.
  Values hist = {0.0f, 0.0f, 4.0f, 0.0f};
  accumulateHistogram(viewsOf(maps, 5, 3), 5, 3, 0, 0.5f, 4, hist.data(), machineSettings());
  const float norm = 8.0f * 0.5f;
  EXPECT_EQ(hist, (Values{3.0f / norm, 1.0f / norm, (4.0f + 2.0f) / norm, 2.0f / norm}));
}

TEST(AccumulateHistogram, ZeroHistogramBecomesADensity) {
  std::vector<Values> maps = {
      {0.05f, 0.3f, 0.31f, 0.7f, -0.4f, 0.99f, 0.2f, 0.5f, 0.1f, 0.9f, 0.45f, 0.0f}};
  Values hist(7, 0.0f);
  accumulateHistogram(viewsOf(maps, 4, 3), 4, 3, 0, 0.2f, 7, hist.data(), machineSettings());
  double total = 0;
  for (float b : hist) total += b * 0.2;
  EXPECT_NEAR(total, 1.0, 1e-6);
}

TEST(AccumulateHistogram, EmptyInteriorOrNoMapsDividesEveryBinByZero) {
  std::vector<Values> maps = {Values(9, 0.5f)};
  Values hist = {0.0f, 2.0f};
  accumulateHistogram(viewsOf(maps, 3, 3), 3, 3, 1, 1.0f, 2, hist.data(),
                      machineSettings());  // 3 <= 2 * 1 + 1
  EXPECT_TRUE(std::isnan(hist[0]));
  EXPECT_EQ(hist[1], std::numeric_limits<float>::infinity());
  Values none = {0.0f, 2.0f};
  accumulateHistogram(MapSet{}, 3, 3, 0, 1.0f, 2, none.data(), machineSettings());
  EXPECT_TRUE(std::isnan(none[0]));
  EXPECT_EQ(none[1], std::numeric_limits<float>::infinity());
}

TEST(AccumulateHistogram, MapsOfNoElementsWithAHugeSideCountAtOnce) {
  // 0 x 2147483647 and 2147483647 x 0 maps have no interior; counting used
  // to step through every one of the 2^31 columns of the first (87 s for
  // one call under the sanitizers).
  float nothing = 0.0f;
  for (const auto& [height, width] : {std::pair{0, 2147483647}, std::pair{2147483647, 0}}) {
    const MapSet maps(4, FloatMap(&nothing, height, width));
    Values hist = {0.0f, 2.0f};
    const auto start = std::chrono::steady_clock::now();
    accumulateHistogram(maps, height, width, 0, 1.0f, 2, hist.data(), machineSettings());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1)
        << height << " x " << width;
    EXPECT_TRUE(std::isnan(hist[0]));
    EXPECT_EQ(hist[1], std::numeric_limits<float>::infinity());
  }
}

TEST(AccumulateHistogram, SharedMapsAreCountedOncePerMap) {
  // 3 x 2, border 0: rows 0..1 of column 0. Maps {A, A, B}, w = 1.
  std::vector<Values> data = {{0.5f, 1.5f, 7, 7, 7, 7}, {2.5f, 2.5f, 7, 7, 7, 7}};
  const MapSet set = {FloatMap(data[0].data(), 3, 2), FloatMap(data[0].data(), 3, 2),
                      FloatMap(data[1].data(), 3, 2)};
  Values hist(3, 0.0f);
  accumulateHistogram(set, 3, 2, 0, 1.0f, 3, hist.data(), machineSettings());
  EXPECT_EQ(hist, (Values{2.0f / 6, 2.0f / 6, 2.0f / 6}));
}

TEST(AccumulateHistogram, CountsStopGrowingAtTwoToThe24) {
  std::vector<Values> maps = {{0.0f, 0.0f, 0.0f, 0.0f}};  // 2 x 2, border 0: one value
  Values hist = {16777216.0f, 0.0f};
  accumulateHistogram(viewsOf(maps, 2, 2), 2, 2, 0, 1.0f, 2, hist.data(), machineSettings());
  EXPECT_EQ(hist[0], 16777216.0f);  // (2^24 + 1 in single) / (1 * 1)
  EXPECT_EQ(hist[1], 0.0f);
}

TEST(AccumulateHistogram, MoreBinsThanSingleCountsStayInsideTheHistogram) {
  const std::int32_t numBins = (1 << 24) + 4;
  Values hist(static_cast<std::size_t>(numBins) + 1, 0.0f);
  hist.back() = -7.0f;  // one past the histogram
  std::vector<Values> maps = {{1e30f, 0.0f, 0.0f, 0.0f}};
  accumulateHistogram(viewsOf(maps, 2, 2), 2, 2, 0, 1.0f, numBins, hist.data(), machineSettings());
  EXPECT_EQ(hist[static_cast<std::size_t>(numBins) - 1], 1.0f);
  EXPECT_EQ(hist.back(), -7.0f);
}

TEST(AccumulateHistogram, EachEditionFollowsItsOwnNormalisation) {
  // Six values, w = 0.11: 6 * 0.11 rounded to single, then divided, lands
  // one unit away from the quotient by the unrounded product.
  std::vector<Values> maps = {
      {0.05f, 0.02f, 0.15f, 0.5f, 0.01f, 0.03f, 0.04f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
  Values hist(3, 0.0f);
  const float w = 0.11f;
  accumulateHistogram(viewsOf(maps, 4, 3), 4, 3, 0, w, 3, hist.data(), machineSettings());
  const auto bin = [&](float count, bool edition32) {
    return edition32 ? static_cast<float>(count / (6.0 * static_cast<double>(w)))
                     : count / (6.0f * w);
  };
  EXPECT_NE(bin(1.0f, false), bin(1.0f, true));
  EXPECT_EQ(hist, (Values{bin(5.0f, kEdition32), bin(1.0f, kEdition32), 0.0f}));
}

// Saturation and histogram over maps split among workers give the bits of
// the plain element-by-element loops for every thread count: bins that
// start whole, fractional, near 2^24 and NaN, values in and out of range,
// and maps sharing data (saturated twice, in map order).
TEST(SaturateAndHistogram, EveryThreadCountGivesThePlainLoopsBits) {
  const int h = 90, w = 110, numMaps = 9, border = 3, numBins = 12;  // enough values for workers
  const float s = 6.0f, binWidth = 0.4f;
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> value(-3.0f, 9.0f);
  std::vector<Values> data(numMaps, Values(static_cast<std::size_t>(h * w)));
  for (auto& m : data) {
    for (float& v : m) v = value(gen);
  }
  data[2][500] = kNaN;
  const Values start = {0.0f,  3.0f, 0.25f, 16777200.0f, kNaN, -2.0f,
                        1e-3f, 7.0f, 0.0f,  5.5f,        0.0f, 1.0f};

  // The plain loops: every map in order, every interior value into its bin.
  const auto plain = [&](std::vector<Values> maps, bool share) {
    MapSet set = viewsOf(maps, h, w);
    if (share) set[4] = set[3];
    for (const FloatMap& m : set) {
      for (int i = 0; i < h * w; ++i) m.data()[i] = saturatedOne(m.data()[i], s);
    }
    Values hist = start;
    std::int64_t counted = 0;
    for (const FloatMap& m : set) {
      for (int c = border; c < w - border - 1; ++c) {
        for (int r = border; r < h - border - 1; ++r) {
          vx::at(hist, binOf(m(r, c), binWidth, numBins)) += 1.0f;
          ++counted;
        }
      }
    }
    const Intermediate norm = static_cast<Intermediate>(static_cast<float>(counted)) *
                              static_cast<Intermediate>(binWidth);
    for (float& bin : hist) bin = static_cast<float>(static_cast<Intermediate>(bin) / norm);
    return std::make_pair(maps, hist);
  };
  for (const bool share : {false, true}) {
    const auto expected = plain(data, share);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      std::vector<Values> maps = data;
      MapSet set = viewsOf(maps, h, w);
      if (share) set[4] = set[3];
      Values hist = start;
      saturateMaps(set, h, w, s, run);
      accumulateHistogram(set, h, w, border, binWidth, numBins, hist.data(), run);
      ASSERT_EQ(std::memcmp(hist.data(), expected.second.data(), sizeof(float) * hist.size()), 0)
          << setting << (share ? ", shared maps" : "");
      for (int m = 0; m < numMaps; ++m) {
        ASSERT_EQ(
            std::memcmp(maps[m].data(), expected.first[m].data(), sizeof(float) * maps[m].size()),
            0)
            << setting << ": map " << m << (share ? ", shared maps" : "");
      }
    });
  }
}

}  // namespace
}  // namespace vx::bins
