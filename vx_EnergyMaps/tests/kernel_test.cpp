#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx_EnergyMaps/kernel.hpp"

namespace vx::energy {
namespace {

struct Case {
  std::int32_t height, width, side, numOrient;
};

std::vector<double> randomValues(std::size_t n, std::mt19937& random, double scale) {
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<double> v(n);
  for (double& x : v) x = u(random);
  return v;
}

std::vector<std::uint32_t> bitsOf(const std::vector<std::vector<float>>& maps) {
  std::vector<std::uint32_t> bits;
  for (const auto& m : maps) {
    for (float v : m) {
      std::uint32_t b;
      std::memcpy(&b, &v, sizeof b);
      bits.push_back(b);
    }
  }
  return bits;
}

// The fast form against the plain loops, bit for bit, for every thread
// count and instruction set: heights around the row block, images narrower
// and shorter than the filters, and an image holding an infinity and a NaN.
TEST(EnergyMaps, SameBitsAsThePlainLoops) {
  // The last one is large enough for several threads.
  const Case cases[] = {{1, 1, 1, 1},  {1, 1, 5, 2},    {15, 4, 3, 3},
                        {16, 3, 5, 2}, {17, 9, 7, 4},   {33, 2, 5, 16},
                        {3, 40, 9, 2}, {70, 61, 5, 16}, {210, 150, 5, 16}};
  std::mt19937 random(27);
  for (const Case& c : cases) {
    std::vector<double> image = randomValues(std::size_t(c.height) * c.width, random, 1.0);
    if (c.height * c.width > 20) {
      image[7] = std::numeric_limits<double>::infinity();
      image[19] = std::numeric_limits<double>::quiet_NaN();
    }
    std::vector<std::vector<double>> bank;
    std::vector<FilterPair> filters;
    for (int f = 0; f < 2 * c.numOrient; ++f) {
      bank.push_back(randomValues(std::size_t(c.side) * c.side, random, 2.0));
    }
    for (int o = 0; o < c.numOrient; ++o)
      filters.push_back({bank[2 * o].data(), bank[2 * o + 1].data()});
    const auto run = [&](auto&& compute) {
      std::vector<std::vector<float>> maps(
          c.numOrient, std::vector<float>(std::size_t(c.height) * c.width, -7.0f));
      MapSet views;
      for (auto& m : maps) views.emplace_back(m.data(), c.height, c.width);
      compute(views);
      return bitsOf(maps);
    };
    const auto expected = run([&](const MapSet& m) {
      energyMapsReference(image.data(), c.height, c.width, filters, c.side, m);
    });
    vx::testing::forEachRunSetting([&](const std::string& label, const RunSettings& settings) {
      const auto got = run([&](const MapSet& m) {
        energyMaps(image.data(), c.height, c.width, filters, c.side, m, settings);
      });
      EXPECT_EQ(got, expected) << c.height << " x " << c.width << ", side " << c.side << ", "
                               << label;
    });
  }
}

// The plain loops themselves, on a case worked by hand: a step under the
// filters [-1 2 -1] and [-1 0 1] down the middle column.
TEST(EnergyMaps, StepWorkedByHand) {
  const std::vector<double> image = {0, 0, 1, 1};
  const std::vector<double> even = {0, 0, 0, -1, 2, -1, 0, 0, 0};
  const std::vector<double> odd = {0, 0, 0, -1, 0, 1, 0, 0, 0};
  std::vector<float> map(4);
  const MapSet maps = {FloatMap(map.data(), 4, 1)};
  energyMapsReference(image.data(), 4, 1, {{even.data(), odd.data()}}, 3, maps);
  EXPECT_EQ(map, (std::vector<float>{0, 2, 2, 0}));
}

}  // namespace
}  // namespace vx::energy
