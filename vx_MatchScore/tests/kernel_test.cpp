#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx/edition.hpp"
#include "vx_MatchScore/kernel.hpp"

namespace vx::score {
namespace {

struct Max1Fixture {
  std::vector<std::vector<float>> values;
  ConstMapSet maps;
  int h, w;
  Max1Fixture(int count, int h_, int w_) : h(h_), w(w_) {
    values.resize(static_cast<std::size_t>(count));
    for (int m = 0; m < count; ++m) {
      values[m].resize(static_cast<std::size_t>(h * w));
      for (int i = 0; i < h * w; ++i) values[m][i] = static_cast<float>((i * 7 + m * 3) % 11);
      maps.emplace_back(values[m].data(), h, w);
    }
  }
};

std::vector<float> valuesOf(const FloatMap& map) {
  return std::vector<float>(map.data(), map.data() + map.count());
}

TemplateElement element(float row, float col, float ori, float scale, float lambda, float logZ) {
  return TemplateElement{row, col, ori, scale, lambda, logZ};
}

TEST(ScoreTemplates, SingleUnitElementReproducesItsMax1Map) {
  const Max1Fixture f(4, 6, 5);  // two orientations, two scales
  const ScoreResult r =
      scoreTemplates(f.maps, 2, 6, 5, {{element(0, 0, 1, 1, 1, 0)}}, 1, 0.0f, machineSettings());
  ASSERT_FALSE(r.guard);
  EXPECT_EQ(valuesOf(r.sum2Maps[0]), f.values[3]);
}

TEST(ScoreTemplates, OutsideElementsPayThePenaltyWithoutTheOffset) {
  const Max1Fixture f(1, 4, 4);
  const ScoreResult r = scoreTemplates(f.maps, 1, 4, 4, {{element(4, 0, 0, 0, 2.5f, 0.75f)}}, 1,
                                       100.0f, machineSettings());
  for (float v : valuesOf(r.sum2Maps[0])) EXPECT_EQ(v, -(2.5f * 10.0f + 0.75f));
}

TEST(ScoreTemplates, OffsetsTruncateTowardZero) {
  const Max1Fixture f(1, 3, 1);
  // Row -0.5 at anchor row 0 reads MAX1 row 0; row -1 is outside.
  const ScoreResult half = scoreTemplates(f.maps, 1, 3, 1, {{element(-0.5f, 0, 0, 0, 1, 0)}}, 1,
                                          0.0f, machineSettings());
  EXPECT_EQ(half.sum2Maps[0](0, 0), f.values[0][0]);
  EXPECT_EQ(half.sum2Maps[0](1, 0), f.values[0][0]);  // 1 - 0.5 truncates to 0
  const ScoreResult whole =
      scoreTemplates(f.maps, 1, 3, 1, {{element(-1, 0, 0, 0, 1, 0)}}, 1, 0.0f, machineSettings());
  EXPECT_EQ(whole.sum2Maps[0](0, 0), -10.0f);
  EXPECT_EQ(whole.sum2Maps[0](1, 0), f.values[0][0]);
}

TEST(ScoreTemplates, AnchorGridAndEmptyTemplates) {
  const Max1Fixture f(1, 10, 4);
  const ScoreResult r = scoreTemplates(f.maps, 1, 10, 4, {{element(0, 0, 0, 0, 1, 0)}, {}}, 3, 0.0f,
                                       machineSettings());
  ASSERT_EQ(r.sum2Height, 3);
  ASSERT_EQ(r.sum2Width, 1);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(r.sum2Maps[0](l, 0), f.values[0][3 * l]);
  for (float v : valuesOf(r.sum2Maps[1])) EXPECT_EQ(v, 0.0f);
  const ScoreResult none =
      scoreTemplates(f.maps, 1, 10, 4, {{element(0, 0, 0, 0, 1, 0)}}, 11, 0.0f, machineSettings());
  EXPECT_EQ(none.sum2Height, 0);
  EXPECT_EQ(none.sum2Maps[0].count(), 0);
}

TEST(ScoreTemplates, GuardFiresAboveTenThousandOnly) {
  std::vector<float> values = {1.0f, 10000.0f, 3.0f, std::nextafter(10000.0f, 2e4f)};
  ConstMapSet maps = {ConstFloatMap(values.data(), 2, 2)};
  std::vector<float> atLimit = {10000.0f, 10000.0f, 10000.0f, 10000.0f};
  ConstMapSet limitMaps = {ConstFloatMap(atLimit.data(), 2, 2)};
  EXPECT_FALSE(
      scoreTemplates(limitMaps, 1, 2, 2, {{element(0, 0, 0, 0, 1, 0)}}, 1, 0.0f, machineSettings())
          .guard);

  // Two elements: the first adds 1 everywhere; the second meets 10000.001 at
  // anchor (1, 1), the last in scan order.
  const ScoreResult r =
      scoreTemplates(maps, 1, 2, 2, {{element(5, 5, 0, 0, 0, -1), element(0, 0, 0, 0, 1, 0.5f)}}, 1,
                     0.0f, machineSettings());
  ASSERT_TRUE(r.guard);
  EXPECT_TRUE(r.sum2Maps.empty());
  EXPECT_EQ(r.guard->iRow, 1);
  EXPECT_EQ(r.guard->iCol, 1);
  EXPECT_EQ(r.guard->m1value, values[3]);
  EXPECT_EQ(r.guard->s2value, (values[3] * 1.0f - 0.5f - 0.0f) + (-(0.0f * 10.0f + -1.0f)));
}

// Maps large enough for the guard's scan to take several threads: a value
// above the limit in any one map read, first or last, is found, and the
// report is the reference's.
TEST(ScoreTemplates, GuardScanFindsAValueInAnyMapAtEveryThreadCount) {
  Max1Fixture f(16, 256, 256);
  Template t;
  for (int m = 0; m < 16; ++m) t.push_back(element(0, 0, static_cast<float>(m), 0, 1, 0));
  EXPECT_FALSE(scoreTemplatesReference(f.maps, 16, 256, 256, {t}, 1, 0.0f).guard);
  for (const int m : {0, 9, 15}) {
    const std::size_t at = m == 9 ? 256 * 100 + 7 : 256 * 256 - 1;
    f.values[m][at] = 20000.0f;
    const ScoreResult ref = scoreTemplatesReference(f.maps, 16, 256, 256, {t}, 1, 0.0f);
    ASSERT_TRUE(ref.guard);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      const ScoreResult fast = scoreTemplates(f.maps, 16, 256, 256, {t}, 1, 0.0f, run);
      ASSERT_TRUE(fast.guard) << setting << ", map " << m;
      EXPECT_EQ(fast.guard->iOri, ref.guard->iOri) << setting;
      EXPECT_EQ(fast.guard->iRow, ref.guard->iRow) << setting;
      EXPECT_EQ(fast.guard->iCol, ref.guard->iCol) << setting;
      EXPECT_EQ(fast.guard->s2value, ref.guard->s2value) << setting;
    });
    f.values[m][at] = 1.0f;
  }
}

TEST(ScoreTemplates, EachEditionKeepsItsOwnRounding) {
  // The inside term and its addition: rounded at every step in the default
  // edition, once in the 32-bit edition.
  const float m1 = 0.1f, lambda = 3.3f, logZ = 0.7f, offset = 0.01f;
  std::vector<float> values(1, m1);
  ConstMapSet maps = {ConstFloatMap(values.data(), 1, 1)};
  const Template t = {element(0, 0, 0, 0, lambda, logZ), element(0, 0, 0, 0, lambda, logZ)};
  const ScoreResult r = scoreTemplates(maps, 1, 1, 1, {t}, 1, offset, machineSettings());
  float single = 0.0f;
  double wide = 0.0;
  float widened = 0.0f;
  for (int e = 0; e < 2; ++e) {
    single = (((m1 * lambda) - logZ) - offset) + single;
    wide = static_cast<double>(m1) * lambda - logZ - offset;
    widened = static_cast<float>(wide + static_cast<double>(widened));
  }
  ASSERT_NE(single, widened);  // the case tells the editions apart
  EXPECT_EQ(r.sum2Maps[0](0, 0), kEdition32 ? widened : single);

  // A position within single rounding of a whole cell: 16 + 0.99999994 is
  // 17 in single, below 17 in double.
  std::vector<float> ramp(20);
  for (int i = 0; i < 20; ++i) ramp[i] = static_cast<float>(i);
  ConstMapSet rampMaps = {ConstFloatMap(ramp.data(), 20, 1)};
  const ScoreResult p = scoreTemplates(rampMaps, 1, 20, 1, {{element(0.99999994f, 0, 0, 0, 1, 0)}},
                                       1, 0.0f, machineSettings());
  EXPECT_EQ(p.sum2Maps[0](16, 0), kEdition32 ? 16.0f : 17.0f);
}

TEST(ScoreTemplates, MapIndexOfTruncatesAndRejectsHugeValues) {
  EXPECT_EQ(*mapIndexOf(element(0, 0, 3.9f, 1.2f, 0, 0), 16), 19);
  EXPECT_EQ(*mapIndexOf(element(0, 0, -0.9f, 0, 0, 0), 16), 0);
  EXPECT_FALSE(mapIndexOf(element(0, 0, 1e20f, 0, 0, 0), 16));
  EXPECT_FALSE(mapIndexOf(element(0, 0, std::nanf(""), 0, 0, 0), 16));
}

// Every thread count and instruction set gives the reference's bits, on
// grids of one strip and of several, short and tall (one taller than 4096
// anchor rows), with consecutive and skipping rows. Templates of 15
// elements, so that elements go in fours and a last three; offsets up to 12
// cells either way, so that their inside rows differ and some lie outside
// in some columns. The last template starts with an element whose weight is
// NaN, so its penalty is NaN too; the template before it has no elements.
TEST(ScoreTemplates, FastFormMatchesTheReferenceBitForBit) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> offset(-12.0f, 12.0f), weight(-2.0f, 3.0f),
      response(-1.0f, 50.0f);
  std::uniform_int_distribution<int> ori(0, 7), coin(0, 3);
  struct Case {
    int h, w, sub;
  };
  for (const Case c : {Case{23, 17, 1}, Case{30, 31, 3}, Case{9, 40, 2}, Case{5, 5, 7},
                       Case{21, 300, 1}, Case{70, 200, 2}, Case{200, 30, 1}, Case{4200, 3, 1}}) {
    std::vector<std::vector<float>> values(16,
                                           std::vector<float>(static_cast<std::size_t>(c.h * c.w)));
    ConstMapSet maps;
    for (auto& m : values) {
      for (float& v : m) v = response(gen);
      maps.emplace_back(m.data(), c.h, c.w);
    }
    std::vector<Template> templates(6);
    for (auto& t : templates) {
      for (int e = 0; e < 15; ++e) {
        // Whole offsets, fractional ones and ones near a half.
        float row = offset(gen), col = offset(gen);
        if (coin(gen) == 0) row = std::round(row);
        if (coin(gen) == 0) col = std::round(col) - 0.5f;
        t.push_back({row, col, static_cast<float>(ori(gen)) + 0.7f,
                     static_cast<float>(coin(gen) % 2), weight(gen), weight(gen)});
      }
    }
    templates.emplace_back();
    templates.push_back(templates[0]);
    templates.back()[0].lambda = std::nanf("");
    const ScoreResult ref = scoreTemplatesReference(maps, 8, c.h, c.w, templates, c.sub, 0.3f);
    ASSERT_FALSE(ref.guard);
    vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
      const ScoreResult fast = scoreTemplates(maps, 8, c.h, c.w, templates, c.sub, 0.3f, run);
      ASSERT_FALSE(fast.guard);
      ASSERT_EQ(fast.sum2Maps.size(), ref.sum2Maps.size());
      // The same into maps that hold NaNs: every value must be written.
      std::vector<FloatBuffer> into(ref.sum2Maps.size(),
                                    FloatBuffer(ref.sum2Height, ref.sum2Width));
      MapSet intoMaps;
      for (FloatBuffer& map : into) {
        std::fill(map.data(), map.data() + map.count(), std::nanf(""));
        intoMaps.push_back(map.view());
      }
      ASSERT_FALSE(
          scoreTemplatesInto(maps, 8, c.h, c.w, templates, c.sub, 0.3f, intoMaps, run).has_value());
      for (std::size_t t = 0; t < ref.sum2Maps.size(); ++t) {
        if (ref.sum2Maps[t].count() == 0) continue;
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(ref.sum2Maps[t].count());
        ASSERT_EQ(std::memcmp(fast.sum2Maps[t].data(), ref.sum2Maps[t].data(), bytes), 0)
            << setting << ": template " << t;
        ASSERT_EQ(std::memcmp(into[t].data(), ref.sum2Maps[t].data(), bytes), 0)
            << setting << ": template " << t << ", into maps that held NaNs";
      }
    });
    // The guard reports the same first element and anchor in both forms,
    // for a value inside a map and for one in its last place.
    for (const int at : {c.h * c.w / 2, c.h * c.w - 1}) {
      float& value = values[3][static_cast<std::size_t>(at)];
      const float kept = value;
      value = 20000.0f;
      const ScoreResult refGuard = scoreTemplatesReference(maps, 8, c.h, c.w, templates, 1, 0.3f);
      vx::testing::forEachRunSetting([&](const std::string& setting, const vx::RunSettings& run) {
        const ScoreResult fastGuard = scoreTemplates(maps, 8, c.h, c.w, templates, 1, 0.3f, run);
        ASSERT_EQ(fastGuard.guard.has_value(), refGuard.guard.has_value())
            << setting << ": value at " << at;
        if (refGuard.guard) {
          EXPECT_EQ(fastGuard.guard->iRow, refGuard.guard->iRow) << setting;
          EXPECT_EQ(fastGuard.guard->iCol, refGuard.guard->iCol) << setting;
          EXPECT_EQ(fastGuard.guard->s2value, refGuard.guard->s2value) << setting;
        }
      });
      value = kept;
    }
  }
}

}  // namespace
}  // namespace vx::score
