#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx_BlurResize/kernel.hpp"

namespace vx::resize {
namespace {

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

// The fast form against the plain loops, bit for bit, for every thread
// count and instruction set (several threads on the larger cases): needed
// rows and columns around the lane and group widths, factors whose taps
// reach past the image, the chunking of wide images, runs of eight rows read where they lie
// (factors from 0.5 up) and four pairs of rows read where they lie (factors below 0.5, the
// taps inside the image), and an image holding an infinity and a NaN.
TEST(BlurResize, SameBitsAsThePlainLoops) {
  struct Case {
    std::int32_t height, width;
    double factor;
  };
  // The last four are large enough for several threads.
  const Case cases[] = {{2, 2, 0.5},     {2, 2, 3.0},      {3, 50, 0.7},    {17, 9, 0.9},
                        {40, 33, 0.13},  {61, 70, 0.31},   {30, 600, 0.05}, {64, 64, 1.0},
                        {25, 31, 2.3},   {300, 7, 0.45},   {80, 30, 0.5},   {45, 26, 0.8},
                        {400, 120, 0.2}, {200, 900, 0.05}, {500, 400, 0.5}, {700, 500, 1.5}};
  std::mt19937 random(27);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Case& c : cases) {
    std::vector<double> image(std::size_t(c.height) * c.width);
    for (double& v : image) v = u(random);
    if (image.size() > 100) {
      image[50] = std::numeric_limits<double>::infinity();
      image[90] = std::numeric_limits<double>::quiet_NaN();
    }
    const auto rows = static_cast<std::int32_t>(resizedExtent(c.factor, c.height));
    const auto cols = static_cast<std::int32_t>(resizedExtent(c.factor, c.width));
    std::vector<double> expected(std::size_t(rows) * cols, -7.0);
    blurResizeReference(image.data(), c.height, c.width, c.factor, rows, cols, expected.data());
    vx::testing::forEachRunSetting([&](const std::string& label, const RunSettings& settings) {
      std::vector<double> got(expected.size(), -9.0);
      blurResize(image.data(), c.height, c.width, c.factor, rows, cols, got.data(), settings);
      EXPECT_EQ(bitsOf(got), bitsOf(expected))
          << c.height << " x " << c.width << ", factor " << c.factor << ", " << label;
    });
  }
}

// The weights and the interpolation worked by hand: factor 0.5 blurs with
// sigma 0.5 over reach 2; a ramp enlarged twice is read a quarter of a
// pixel either side of each input pixel.
TEST(BlurResize, WeightsAndRampWorkedByHand) {
  const std::vector<double> g = blurWeights(0.5);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0], g[4]);
  EXPECT_GT(g[2], g[1]);
  EXPECT_DOUBLE_EQ(g[1] / g[2], std::exp(-2.0));
  const std::vector<double> ramp = {0, 0, 1, 1};  // 2 x 2: column 0 holds 0s, column 1 1s
  std::vector<double> out(16);
  blurResizeReference(ramp.data(), 2, 2, 2.0, 4, 4, out.data());
  // Columns at 0.75, 1.25, 1.75, 2.25 clamp to [1, 2]: 1, 1.25, 1.75, 2.
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 0.25, 0.25, 0.25, 0.25, 0.75, 0.75, 0.75, 0.75, 1,
                                      1, 1, 1}));
}

}  // namespace
}  // namespace vx::resize
