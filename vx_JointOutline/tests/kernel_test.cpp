#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/run_settings.hpp"
#include "vx/edition.hpp"
#include "vx_JointOutline/kernel.hpp"

namespace vx::learn {
namespace {

using Cell = std::pair<Coord, Coord>;

// One learning call's data, owned by the test; bind() points the context at it.
struct Learning {
  LearnContext ctx;
  int numOrient, numImage, H, W, mh, mw;
  std::vector<std::vector<float>> sum1, max1, inhibition, symbols, inst;
  std::vector<std::vector<std::int32_t>> trace, shiftRow, shiftCol, shiftOri;
  std::vector<float> means{0.0f, 1.0f}, lambdas{0.0f, 2.0f}, logZs{0.0f, 3.0f};
  std::vector<float> outs[5];
  std::vector<float> tmpl;
  std::string console;

  Learning(int numOrient_, int numImage_, int height, int width, int subsample, int h, int L)
      : numOrient(numOrient_),
        numImage(numImage_),
        H(height),
        W(width),
        mh(max1Extent(height, subsample)),
        mw(max1Extent(width, subsample)) {
    ctx.numOrient = numOrient;
    ctx.numImage = numImage;
    ctx.mapHeight = H;
    ctx.mapWidth = W;
    ctx.subsample = subsample;
    ctx.halfSize = h;
    ctx.shiftReach = L;
    ctx.numElement = 1;
    ctx.stopThreshold = -1e300;
    const auto maps = static_cast<std::size_t>(numOrient * numImage);
    sum1.assign(maps, std::vector<float>(static_cast<std::size_t>(H * W), 0.0f));
    max1.assign(maps, std::vector<float>(static_cast<std::size_t>(mh * mw), 0.0f));
    trace.assign(maps, std::vector<std::int32_t>(static_cast<std::size_t>(mh * mw), 0));
    inhibition.assign(
        static_cast<std::size_t>(numOrient * numOrient),
        std::vector<float>(static_cast<std::size_t>((4 * h + 1) * (4 * h + 1)), 1.0f));
    symbols.assign(static_cast<std::size_t>(numOrient),
                   std::vector<float>(static_cast<std::size_t>((2 * h + 1) * (2 * h + 1)), 1.0f));
    inst.assign(static_cast<std::size_t>(numImage),
                std::vector<float>(static_cast<std::size_t>(H * W), 0.0f));
    tmpl.assign(static_cast<std::size_t>(H * W), 0.0f);
    for (auto& out : outs) out.assign(8, 99.0f);
    for (int o = 0; o < numOrient; ++o) {
      shiftRow.push_back({0});
      shiftCol.push_back({0});
      shiftOri.push_back({o});
    }
  }

  LearnContext& bind() {
    ctx.sum1Maps.clear();
    ctx.max1Maps.clear();
    ctx.max1Trace.clear();
    for (std::size_t m = 0; m < sum1.size(); ++m) {
      ctx.sum1Maps.emplace_back(sum1[m].data(), H, W);
      ctx.max1Maps.emplace_back(max1[m].data(), mh, mw);
      ctx.max1Trace.emplace_back(trace[m].data(), mh, mw);
    }
    const int h = ctx.halfSize;
    ctx.inhibitionMaps.clear();
    for (auto& f : inhibition) ctx.inhibitionMaps.emplace_back(f.data(), 4 * h + 1, 4 * h + 1);
    ctx.symbolMaps.clear();
    for (auto& s : symbols) ctx.symbolMaps.emplace_back(s.data(), 2 * h + 1, 2 * h + 1);
    ctx.shiftRow.clear();
    ctx.shiftCol.clear();
    ctx.shiftOri.clear();
    for (int o = 0; o < numOrient; ++o) {
      ctx.shiftRow.push_back(shiftRow[o].data());
      ctx.shiftCol.push_back(shiftCol[o].data());
      ctx.shiftOri.push_back(shiftOri[o].data());
    }
    ctx.numshift = static_cast<std::int32_t>(shiftRow.back().size());
    ctx.tableSize = static_cast<std::int32_t>(means.size());
    ctx.meanTable = means.data();
    ctx.lambdaTable = lambdas.data();
    ctx.logZTable = logZs.data();
    ctx.outOri = outs[0].data();
    ctx.outRow = outs[1].data();
    ctx.outCol = outs[2].data();
    ctx.outLambda = outs[3].data();
    ctx.outLogZ = outs[4].data();
    ctx.templateDrawing = FloatMap(tmpl.data(), H, W);
    ctx.instanceDrawings.clear();
    for (auto& d : inst) ctx.instanceDrawings.emplace_back(d.data(), H, W);
    ctx.console = [this](const std::string& text) { console += text; };
    return ctx;
  }
  LearnContext& prepare() {
    prepareLearning(bind());
    return ctx;
  }
  LearnContext& select() {
    selectElements(bind());
    return ctx;
  }

  // 1-based pixel and cell access; map of image i, orientation o.
  std::size_t e(int i, int o) const { return static_cast<std::size_t>(i + numImage * o); }
  float& s1(int i, int o, Coord x, Coord y) { return sum1[e(i, o)][(x - 1) + (y - 1) * H]; }
  float& m1(int i, int o, Coord row, Coord col) {
    return max1[e(i, o)][(row - 1) + (col - 1) * mh];
  }
  std::int32_t& tr(int i, int o, Coord row, Coord col) {
    return trace[e(i, o)][(row - 1) + (col - 1) * mh];
  }
  float sum(int o, Coord row, Coord col) const {
    return vx::at(ctx.sumMax1, o)[(row - 1) + (col - 1) * mh];
  }
  float& drawn(std::vector<float>& d, Coord x, Coord y) { return d[(x - 1) + (y - 1) * H]; }
  // Fills each image's MAX1 maps with `value` and its trace with 0.
  void fillMax1(float value) {
    for (auto& m : max1) std::fill(m.begin(), m.end(), value);
  }
};

// The sum correction as each edition forms it.
float correction(float v, float old, float sum) {
  if (kEdition32) return static_cast<float>((static_cast<double>(v) - old) + sum);
  const float difference = v - old;
  return difference + sum;
}

TEST(LearnSetup, SizesAndCandidateRange) {
  struct Case {
    int H, W, sub, h, L, mh, mw;
    Coord rowStart, rowEnd, colStart, colEnd;
  };
  const std::vector<Case> cases = {
      {40, 40, 2, 2, 1, 20, 20, 3, 17, 3, 17},  // the worked example
      {31, 23, 3, 3, 0, 10, 7, 2, 8, 2, 5},     // floor((31-3)/3) - 1 = 8, floor(20/3) - 1 = 5
      {7, 7, 1, 0, 0, 7, 7, 2, 6, 2, 6},        // h = 0: rowStart floor(1/1) + 1 = 2
      {12, 12, 2, 4, 2, 6, 6, 5, 1, 5, 1},      // an empty range
  };
  for (const Case& c : cases) {
    Learning l(1, 1, c.H, c.W, c.sub, c.h, c.L);
    const LearnContext& ctx = l.prepare();
    EXPECT_EQ(ctx.max1Height, c.mh);
    EXPECT_EQ(ctx.max1Width, c.mw);
    EXPECT_EQ(std::make_tuple(ctx.rowStart, ctx.rowEnd, ctx.colStart, ctx.colEnd),
              std::make_tuple(c.rowStart, c.rowEnd, c.colStart, c.colEnd))
        << "H " << c.H << " W " << c.W;
  }
}

TEST(LearnSetup, GridQuotientIsFormedInSinglePrecision) {
  // 2^24 + 1 is not a single: it becomes 2^24 before dividing.
  EXPECT_EQ(max1Extent(16777217, 1), 16777216);
  EXPECT_EQ(max1Extent(16777219, 2), 8388610);       // the true floor is 8388609
  EXPECT_EQ(max1Extent(2147483647, 1), 2147483647);  // 2^31 in single, held at the int32 limit
  EXPECT_EQ(max1Extent(0, 3), 0);
}

TEST(LearnSetup, DrawingsAreClearedAndSumsCoverOnlyTheCandidateRange) {
  Learning l(2, 3, 12, 10, 2, 1, 0);  // max1 6 x 5; rows 2..4, cols 2..3
  std::fill(l.tmpl.begin(), l.tmpl.end(), 7.0f);
  for (auto& d : l.inst) std::fill(d.begin(), d.end(), -3.0f);
  l.fillMax1(1e9f);
  // Single-precision addition in image order: (1e8 - 1e8) + 1 = 1, while
  // adding the images the other way round gives 0.
  l.m1(0, 1, 3, 2) = 1e8f;
  l.m1(1, 1, 3, 2) = -1e8f;
  l.m1(2, 1, 3, 2) = 1.0f;
  const LearnContext& ctx = l.prepare();
  ASSERT_EQ(std::make_tuple(ctx.rowStart, ctx.rowEnd, ctx.colStart, ctx.colEnd),
            std::make_tuple(Coord{2}, Coord{4}, Coord{2}, Coord{3}));
  for (float v : l.tmpl) EXPECT_EQ(v, 0.0f);
  for (auto& d : l.inst)
    for (float v : d) EXPECT_EQ(v, 0.0f);
  for (int o = 0; o < 2; ++o)
    for (Coord col = 1; col <= 5; ++col)
      for (Coord row = 1; row <= 6; ++row) {
        const bool inside = row >= 2 && row <= 4 && col >= 2 && col <= 3;
        const float expected = !inside ? 0.0f : (o == 1 && row == 3 && col == 2) ? 1.0f : 3e9f;
        EXPECT_EQ(l.sum(o, row, col), expected) << o << " " << row << " " << col;
      }
}

TEST(LearnSetup, OneImageSumsAreItsMax1Maps) {
  Learning l(3, 1, 16, 16, 2, 1, 1);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (auto& m : l.max1)
    for (float& v : m) v = u(gen);
  const LearnContext& ctx = l.prepare();
  for (int o = 0; o < 3; ++o)
    for (Coord col = ctx.colStart; col <= ctx.colEnd; ++col)
      for (Coord row = ctx.rowStart; row <= ctx.rowEnd; ++row)
        EXPECT_EQ(l.sum(o, row, col), l.m1(0, o, row, col));
}

TEST(LearnShiftSearch, BestShiftWithTiesToTheLowestIndexAndOutOfMapShiftsSkipped) {
  Learning l(2, 2, 6, 6, 1, 0, 0);
  // Orientation 0's shifts: out of the map, two equal best, a lower one.
  l.shiftRow[0] = {-9, 0, 1, 1, 0};
  l.shiftCol[0] = {0, 1, 0, 0, 0};
  l.shiftOri[0] = {0, 1, 0, 1, 0};
  l.shiftRow[1] = l.shiftRow[0];
  l.shiftCol[1] = l.shiftCol[0];
  l.shiftOri[1] = l.shiftOri[0];
  l.s1(1, 1, 3, 4) = 5.0f;  // k = 1 reads image 1, orientation 1
  l.s1(1, 0, 4, 3) = 5.0f;  // k = 2
  l.s1(1, 1, 4, 3) = 9.0f;  // k = 3 would win, but only for image 1 at (3, 3)
  l.s1(0, 1, 4, 3) = 2.0f;
  l.s1(1, 0, 3, 3) = 1.0f;
  LearnContext& ctx = l.prepare();
  ShiftBest r = shiftSearch(ctx, 1, 0, 3, 3);
  EXPECT_EQ(r.value, 9.0f);
  EXPECT_EQ(r.index, 3);
  l.s1(1, 1, 4, 3) = 5.0f;  // now k = 1, 2 and 3 tie
  r = shiftSearch(ctx, 1, 0, 3, 3);
  EXPECT_EQ(r.value, 5.0f);
  EXPECT_EQ(r.index, 1);
  // From (1, 1) the shifts read rows -8 and 8 of a 6-row map: none lands inside.
  l.shiftRow[0] = {-9, 7};
  l.shiftCol[0] = {0, 0};
  l.shiftOri[0] = {0, 0};
  l.shiftRow[1] = l.shiftRow[0];
  l.shiftCol[1] = l.shiftCol[0];
  l.shiftOri[1] = l.shiftOri[0];
  r = shiftSearch(l.bind(), 0, 0, 1, 1);
  EXPECT_EQ(r.value, -1e10f);
  EXPECT_EQ(r.index, 0);
}

// A shift table of every offset (dr, dc) in -R..R squared at orientation 0.
void allOffsets(Learning& l, int R) {
  l.shiftRow[0].clear();
  l.shiftCol[0].clear();
  l.shiftOri[0].clear();
  for (int dc = -R; dc <= R; ++dc)
    for (int dr = -R; dr <= R; ++dr) {
      l.shiftRow[0].push_back(dr);
      l.shiftCol[0].push_back(dc);
      l.shiftOri[0].push_back(0);
    }
}
std::int32_t offsetIndex(int R, int dr, int dc) { return (dr + R) + (dc + R) * (2 * R + 1); }

TEST(LearnRefresh, WindowIsFloorLessReachPlusOneToFloorPlusReachClippedToTheCandidates) {
  // h = 2, subsample 2, L = 1, 40 x 40: candidates 3..17. Every cell's trace
  // names the shift that lands on (X, Y) itself, whose factor is 0, so a
  // cell is recomputed exactly when it lies in the clipped window.
  struct Case {
    Coord X, Y, rowLow, rowHigh, colLow, colHigh;
  };
  const std::vector<Case> cases = {
      {20, 20, 8, 13, 8, 13},  // floor(16/2) - 1 + 1 = 8, floor(24/2) + 1 = 13
      {23, 20, 9, 14, 8, 13},
      {4, 37, 3, 5, 16, 17},  // clipped to rowStart and to colEnd
  };
  const int R = 12;
  for (const Case& c : cases) {
    Learning l(1, 1, 40, 40, 2, 2, 1);
    allOffsets(l, R);
    for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float& v : l.sum1[0]) v = u(gen);
    l.fillMax1(123.0f);
    for (Coord col = 1; col <= 20; ++col)
      for (Coord row = 1; row <= 20; ++row) {
        const Coord dr = c.X - 2 * row, dc = c.Y - 2 * col;
        l.tr(0, 0, row, col) = (std::abs(dr) <= R && std::abs(dc) <= R)
                                   ? offsetIndex(R, static_cast<int>(dr), static_cast<int>(dc))
                                   : offsetIndex(R, 0, 0);
      }
    const std::vector<float> sum1Before = l.sum1[0];
    LearnContext& ctx = l.prepare();
    inhibitAndRefresh(ctx, 0, 0, c.X, c.Y);
    EXPECT_EQ(l.console, "");
    for (Coord col = 1; col <= 20; ++col)
      for (Coord row = 1; row <= 20; ++row) {
        const bool inWindow =
            row >= c.rowLow && row <= c.rowHigh && col >= c.colLow && col <= c.colHigh;
        const float v = l.m1(0, 0, row, col);
        if (!inWindow) {
          EXPECT_EQ(v, 123.0f) << row << " " << col;
          continue;
        }
        // The best inhibited response over the shifts inside the map.
        float best = -1e10f;
        std::int32_t bestK = 0;
        for (std::int32_t k = 0; k < ctx.numshift; ++k) {
          const Coord x = 2 * row + l.shiftRow[0][k], y = 2 * col + l.shiftCol[0][k];
          if (x < 1 || x > 40 || y < 1 || y > 40) continue;
          if (l.s1(0, 0, x, y) > best) {
            best = l.s1(0, 0, x, y);
            bestK = k;
          }
        }
        EXPECT_EQ(v, best) << row << " " << col;
        EXPECT_EQ(l.tr(0, 0, row, col), bestK);
        EXPECT_EQ(l.sum(0, row, col), correction(v, 123.0f, 123.0f));
      }
    // Phase 1: exactly the pixels within 2h of (X, Y) inside the map are 0.
    for (Coord y = 1; y <= 40; ++y)
      for (Coord x = 1; x <= 40; ++x) {
        const bool near = std::abs(x - c.X) <= 4 && std::abs(y - c.Y) <= 4;
        EXPECT_EQ(l.s1(0, 0, x, y), near ? 0.0f : sum1Before[(x - 1) + (y - 1) * 40]);
      }
  }
}

// One image, one orientation, 20 x 20, subsample 2, h = 1, L = 0; the cell
// (5, 5) centred on pixel (10, 10) takes its value from shift 1, pixel (11, 10).
struct OneCell : Learning {
  OneCell() : Learning(1, 1, 20, 20, 2, 1, 0) {
    shiftRow[0] = {0, 1, -1};
    shiftCol[0] = {0, 0, 0};
    shiftOri[0] = {0, 0, 0};
    s1(0, 0, 10, 10) = 3.0f;
    s1(0, 0, 11, 10) = 8.0f;
    s1(0, 0, 9, 10) = 5.0f;
    m1(0, 0, 5, 5) = 8.0f;
    tr(0, 0, 5, 5) = 1;
  }
  // The factor for the pixel at offset (dx, dy) from an element at (X, Y).
  float& factor(int dx, int dy) { return inhibition[0][(dx + 2) + (dy + 2) * 5]; }
};

TEST(LearnRefresh, HalvedSupplyKeepsTheCellAndZeroedSupplyRecomputesIt) {
  {
    OneCell l;
    l.factor(0, 0) = 0.5f;
    LearnContext& ctx = l.prepare();
    inhibitAndRefresh(ctx, 0, 0, 11, 10);
    EXPECT_EQ(l.s1(0, 0, 11, 10), 4.0f);
    EXPECT_EQ(l.m1(0, 0, 5, 5), 8.0f);
    EXPECT_EQ(l.tr(0, 0, 5, 5), 1);
    EXPECT_EQ(l.sum(0, 5, 5), 8.0f);
  }
  {
    OneCell l;
    l.factor(0, 0) = 0.0f;
    LearnContext& ctx = l.prepare();
    inhibitAndRefresh(ctx, 0, 0, 11, 10);
    EXPECT_EQ(l.s1(0, 0, 11, 10), 0.0f);
    EXPECT_EQ(l.m1(0, 0, 5, 5), 5.0f);  // shift 2, pixel (9, 10)
    EXPECT_EQ(l.tr(0, 0, 5, 5), 2);
    EXPECT_EQ(l.sum(0, 5, 5), 5.0f);  // changed by 5 - 8
  }
  {
    // A NaN factor wipes nothing out: the cell is kept.
    OneCell l;
    l.factor(0, 0) = std::numeric_limits<float>::quiet_NaN();
    LearnContext& ctx = l.prepare();
    inhibitAndRefresh(ctx, 0, 0, 11, 10);
    EXPECT_EQ(l.m1(0, 0, 5, 5), 8.0f);
  }
  {
    // The supplying pixel two rows from the element lies beyond 2h = 2 once
    // the element is at (8, 10): not recomputed, although inhibited at 0.
    OneCell l;
    for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
    LearnContext& ctx = l.prepare();
    inhibitAndRefresh(ctx, 0, 0, 8, 10);
    EXPECT_EQ(l.s1(0, 0, 10, 10), 0.0f);
    EXPECT_EQ(l.m1(0, 0, 5, 5), 8.0f);
  }
}

TEST(LearnRefresh, SumCorrectionRoundsAsEachEditionDoes) {
  // old = 1 and the recomputed value 1e-8: the default edition rounds
  // 1e-8 - 1 to -1 before adding 1 and gets 0; the 32-bit edition keeps the
  // difference wide and gets 1e-8.
  OneCell l;
  l.s1(0, 0, 11, 10) = 1.0f;
  l.s1(0, 0, 9, 10) = 1e-8f;
  l.s1(0, 0, 10, 10) = -1.0f;
  l.m1(0, 0, 5, 5) = 1.0f;
  l.factor(0, 0) = 0.0f;
  LearnContext& ctx = l.prepare();
  inhibitAndRefresh(ctx, 0, 0, 11, 10);
  ASSERT_EQ(l.m1(0, 0, 5, 5), 1e-8f);
  const float wide = static_cast<float>((static_cast<double>(1e-8f) - 1.0) + 1.0);
  const float narrow = (1e-8f - 1.0f) + 1.0f;
  ASSERT_NE(wide, narrow);
  EXPECT_EQ(l.sum(0, 5, 5), kEdition32 ? wide : narrow);
}

TEST(LearnRefresh, NoShiftInsideTheMapGivesTheEmptyResponse) {
  // subsample 1, h = 1, L = 3: candidates 6..15. Cell (6, 6) took its value
  // from shift 0, pixel (-1, 6) outside the map, and its other shift lands at
  // row 26; an element at (1, 6) wipes out the supplying pixel.
  Learning l(1, 1, 20, 20, 1, 1, 3);
  l.shiftRow[0] = {-7, 20};
  l.shiftCol[0] = {0, 0};
  l.shiftOri[0] = {0, 0};
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  l.m1(0, 0, 6, 6) = 6.0f;
  l.m1(0, 0, 6, 9) = 7.0f;  // its supply (-1, 9) lies 3 columns from the element
  LearnContext& ctx = l.prepare();
  ASSERT_EQ(ctx.rowStart, 6);
  inhibitAndRefresh(ctx, 0, 0, 1, 6);
  EXPECT_EQ(l.m1(0, 0, 6, 6), -1e10f);
  EXPECT_EQ(l.tr(0, 0, 6, 6), 0);
  EXPECT_EQ(l.sum(0, 6, 6), correction(-1e10f, 6.0f, 6.0f));
  EXPECT_EQ(l.m1(0, 0, 6, 9), 7.0f);
}

TEST(LearnRefresh, TraceOutsideTheTablesIsReportedAndTheCellKept) {
  // Two orientations, so the element's refresh visits orientation 0 then 1.
  Learning l(2, 1, 20, 20, 2, 1, 0);
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  l.fillMax1(4.0f);
  l.tr(0, 0, 5, 5) = 7;
  l.tr(0, 1, 5, 6) = -1;
  LearnContext& ctx = l.prepare();
  const float sumBefore = l.sum(0, 5, 5);
  inhibitAndRefresh(ctx, 0, 0, 10, 11);
  EXPECT_EQ(l.console,
            "error ! sss\nshift=7, numshift=1\n"
            "error ! sss\nshift=-1, numshift=1\n");
  EXPECT_EQ(l.m1(0, 0, 5, 5), 4.0f);
  EXPECT_EQ(l.tr(0, 0, 5, 5), 7);
  EXPECT_EQ(l.sum(0, 5, 5), sumBefore);
  EXPECT_EQ(l.tr(0, 1, 5, 6), -1);
  // The other cells of the window (rows and columns 5..6), whose centres
  // were wiped out, are recomputed from the wiped pixels.
  EXPECT_EQ(l.m1(0, 0, 5, 6), 0.0f);
  EXPECT_EQ(l.m1(0, 0, 6, 5), 0.0f);
  EXPECT_EQ(l.m1(0, 1, 5, 5), 0.0f);
  EXPECT_EQ(l.sum(1, 6, 6), 0.0f);
}

TEST(LearnRefresh, OtherImagesAndCellsOutsideTheCandidatesAreUntouched) {
  // h = 1, L = 1, subsample 2: candidates 3..7. Image 1's element at (5, 5)
  // wipes out pixels 3..7 x 3..7 of both orientations: the centre (6, 6) of
  // candidate cell (3, 3) is recomputed, the centre (4, 4) of cell (2, 2),
  // outside the candidates, is not.
  Learning l(2, 3, 20, 20, 2, 1, 1);
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> u(0.5f, 1.0f);
  for (auto& m : l.sum1)
    for (float& v : m) v = u(gen);
  l.fillMax1(2.0f);
  const auto sum1Before = l.sum1;
  const auto max1Before = l.max1;
  const auto traceBefore = l.trace;
  LearnContext& ctx = l.prepare();
  ASSERT_EQ(ctx.rowStart, 3);
  inhibitAndRefresh(ctx, 1, 0, 5, 5);
  for (int o = 0; o < 2; ++o) {
    for (int i : {0, 2}) {
      EXPECT_EQ(l.sum1[l.e(i, o)], sum1Before[l.e(i, o)]);
      EXPECT_EQ(l.max1[l.e(i, o)], max1Before[l.e(i, o)]);
      EXPECT_EQ(l.trace[l.e(i, o)], traceBefore[l.e(i, o)]);
    }
    EXPECT_EQ(l.s1(1, o, 4, 4), 0.0f);
    EXPECT_EQ(l.m1(1, o, 2, 2), 2.0f);
    EXPECT_EQ(l.m1(1, o, 3, 3), 0.0f);
    EXPECT_EQ(l.sum(o, 2, 2), 0.0f);
    EXPECT_EQ(l.sum(o, 3, 3), correction(0.0f, 2.0f, 6.0f));
  }
}

TEST(LearnDraw, PaintsTheScaledSymbolByMaximumInsideTheMap) {
  Learning l(2, 1, 6, 5, 1, 1, 0);
  l.symbols[1] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  LearnContext& ctx = l.bind();
  FloatMap drawing(l.tmpl.data(), 6, 5);
  l.drawn(l.tmpl, 1, 2) = 20.0f;  // larger than anything painted there
  l.drawn(l.tmpl, 2, 2) = -1.0f;
  drawElement(ctx, drawing, 1, 1, 1, 2.0f);  // a corner: only 2 x 2 of 3 x 3 inside
  // symbol (a, b) at pixel (a, b) offset from (0, 0): pixel (x, y) takes (x - 1 + 1) + (y - 1 + 1)
  // * 3
  EXPECT_EQ(l.drawn(l.tmpl, 1, 1), 2.0f * 5);
  EXPECT_EQ(l.drawn(l.tmpl, 2, 1), 2.0f * 6);
  EXPECT_EQ(l.drawn(l.tmpl, 1, 2), 20.0f);
  EXPECT_EQ(l.drawn(l.tmpl, 2, 2), 2.0f * 9);
  int painted = 0;
  for (float v : l.tmpl) painted += v != 0.0f;
  EXPECT_EQ(painted, 4);
  // A NaN scale paints nothing.
  drawElement(ctx, drawing, 1, 4, 4, std::sqrt(-1.0f));
  painted = 0;
  for (float v : l.tmpl) painted += v != 0.0f;
  EXPECT_EQ(painted, 4);
}

TEST(LearnLookup, TableCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Learning l(1, 1, 4, 4, 1, 0, 0);
  l.means = {0.0f, 1.0f, 1.0f, 2.0f};
  l.lambdas = {10.0f, 20.0f, 30.0f, 40.0f};
  l.logZs = {-1.0f, -2.0f, -3.0f, -4.0f};
  const LearnContext& ctx = l.bind();
  struct Case {
    float mean, lambda, logZ;
  };
  const std::vector<Case> cases = {
      {2.0f, 40.0f, -4.0f},    // on the last entry
      {7.5f, 40.0f, -4.0f},    // above the table: no extrapolation
      {0.0f, 10.0f, -1.0f},    // on an entry: t = 0
      {1.0f, 30.0f, -3.0f},    // equal entries: the higher index, t = 0
      {0.25f, 12.5f, -1.25f},  // between entries 0 and 1
      {1.5f, 35.0f, -3.5f},    // between entries 2 and 3
      {-0.5f, 10.0f, -1.0f},   // below the table: entry 0
      {nan, 40.0f, -4.0f},     // a NaN mean stops the search at once
  };
  for (const Case& c : cases) {
    const Lookup r = lookupTables(ctx, c.mean);
    EXPECT_EQ(r.lambda, c.lambda) << c.mean;
    EXPECT_EQ(r.logZ, c.logZ) << c.mean;
  }
  l.means = {5.0f};
  l.lambdas = {1.5f};
  l.logZs = {2.5f};
  for (float mean : {1.0f, 5.0f, 9.0f}) {
    const Lookup r = lookupTables(l.bind(), mean);
    EXPECT_EQ(r.lambda, 1.5f);
    EXPECT_EQ(r.logZ, 2.5f);
  }
}

TEST(LearnLookup, InterpolationRoundsAsEachEditionDoes) {
  Learning l(1, 1, 4, 4, 1, 0, 0);
  l.means = {0.1f, 0.7f};
  l.lambdas = {0.3f, 1.9f};
  l.logZs = {0.3f, 1.9f};
  const float mean = 0x1.12a306p-3f;
  const float t32 =
      static_cast<float>((static_cast<double>(mean) - 0.1f) / (static_cast<double>(0.7f) - 0.1f));
  const float t64 = (mean - 0.1f) / (0.7f - 0.1f);
  const float lambda32 = static_cast<float>((static_cast<double>(1.9f) - 0.3f) * t32 + 0.3f);
  const float step = 1.9f - 0.3f;
  const float scaled = step * t64;
  const float lambda64 = scaled + 0.3f;
  ASSERT_NE(lambda32, lambda64);
  const Lookup r = lookupTables(l.bind(), mean);
  EXPECT_EQ(r.lambda, kEdition32 ? lambda32 : lambda64);
  EXPECT_EQ(r.logZ, r.lambda);
}

TEST(LearnSelect, TiesGoToLowerRowThenColumnThenOrientation) {
  using Pos = std::tuple<int, Coord, Coord>;  // orientation, row, col
  const std::vector<std::pair<std::vector<Pos>, Pos>> cases = {
      {{{2, 5, 3}, {1, 5, 3}, {0, 4, 6}}, {0, 4, 6}},
      {{{2, 5, 3}, {0, 5, 4}}, {2, 5, 3}},
      {{{2, 5, 3}, {1, 5, 3}}, {1, 5, 3}},
  };
  for (const auto& c : cases) {
    Learning l(3, 1, 16, 16, 2, 1, 0);  // candidates 2..6
    for (const Pos& p : c.first) l.m1(0, std::get<0>(p), std::get<1>(p), std::get<2>(p)) = 4.0f;
    l.select();
    EXPECT_EQ(l.outs[0][0], static_cast<float>(std::get<0>(c.second)));
    EXPECT_EQ(l.outs[1][0], static_cast<float>(std::get<1>(c.second)));
    EXPECT_EQ(l.outs[2][0], static_cast<float>(std::get<2>(c.second)));
  }
}

TEST(LearnSelect, MemoryOrderArgMaxEqualsTheReference) {
  // Coarse values for many ties, with NaN, -0 and +0, and -1e10 itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> palette = {0.0f, -0.0f, 1.0f, 1.0f, 2.0f, nan, -1e10f, -3.0f};
  std::mt19937 gen(11);
  std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
  for (int trial = 0; trial < 200; ++trial) {
    Learning l(1 + trial % 5, 1, 14 + trial % 7, 11 + trial % 9, 1 + trial % 3, trial % 3,
               trial % 2);
    LearnContext& ctx = l.prepare();
    for (auto& map : ctx.sumMax1)
      for (std::ptrdiff_t q = 0; q < map.count(); ++q) map[q] = palette[pick(gen)];
    if (trial % 17 == 0)
      for (auto& map : ctx.sumMax1)
        for (std::ptrdiff_t q = 0; q < map.count(); ++q) map[q] = trial % 2 ? nan : -1e10f;
    const Candidate fast = bestCandidate(ctx);
    const Candidate ref = bestCandidateReference(ctx);
    ASSERT_EQ(fast.found, ref.found) << trial;
    EXPECT_EQ(std::memcmp(&fast.best, &ref.best, sizeof(float)), 0) << trial;
    EXPECT_EQ(std::make_tuple(fast.ori, fast.row, fast.col),
              std::make_tuple(ref.ori, ref.row, ref.col))
        << trial;
  }
}

TEST(LearnSelect, AtLeastOneStepWhateverTheElementCount) {
  for (int numElement : {1, 0, -1}) {
    Learning l(1, 1, 16, 16, 2, 1, 0);
    l.fillMax1(1.0f);
    l.m1(0, 0, 4, 4) = 2.0f;
    l.ctx.numElement = numElement;
    const LearnContext& ctx = l.select();
    EXPECT_EQ(ctx.numSelected, 1.0) << numElement;
    EXPECT_EQ(l.outs[1][0], 4.0f);
    EXPECT_EQ(l.outs[1][1], 99.0f);  // beyond the count: as the caller left it
  }
}

TEST(LearnSelect, MeanAtTheThresholdIsRecordedAndStops) {
  for (const auto& [threshold, steps] :
       std::vector<std::pair<double, double>>{{0.5, 1}, {0.4999, 3}}) {
    Learning l(1, 2, 16, 16, 2, 1, 0);
    l.fillMax1(0.5f);  // every candidate sums to 1, mean 0.5
    l.ctx.numElement = 3;
    l.ctx.stopThreshold = threshold;
    EXPECT_EQ(l.select().numSelected, steps) << threshold;
    EXPECT_EQ(l.outs[3][0], 1.0f);  // lambda halfway along 0..2
    EXPECT_EQ(l.outs[4][0], 1.5f);
  }
}

TEST(LearnSelect, StepsRecordDrawAndInhibitEachImageAtItsShiftedPlace) {
  // Two orientations, two images, 20 x 20, subsample 2, h = 1, L = 0.
  // Shifts of orientation 1: (0, 0, 1) and (1, -1, 0).
  Learning l(2, 2, 20, 20, 2, 1, 0);
  l.shiftRow[1] = {0, 1};
  l.shiftCol[1] = {0, -1};
  l.shiftOri[1] = {1, 0};
  l.shiftRow[0] = {0, 0};
  l.shiftCol[0] = {0, 0};
  l.shiftOri[0] = {0, 0};
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  l.symbols[0] = {0, 0, 0, 1, 1, 1, 0, 0, 0};  // column 1: a vertical bar
  l.symbols[1] = {0, 1, 0, 0, 1, 0, 0, 1, 0};  // row 1: a horizontal bar
  l.means = {0.0f, 8.0f};
  l.lambdas = {0.0f, 4.0f};
  l.logZs = {1.0f, 3.0f};
  // Cell (4, 6), orientation 1: image 0 supplies 4 from its own place,
  // image 1 supplies 9 through shift 1 (pixel (9, 11), orientation 0).
  l.m1(0, 1, 4, 6) = 4.0f;
  l.tr(0, 1, 4, 6) = 0;
  l.s1(0, 1, 8, 12) = 4.0f;
  l.m1(1, 1, 4, 6) = 9.0f;
  l.tr(1, 1, 4, 6) = 1;
  l.s1(1, 0, 9, 11) = 9.0f;
  // A weaker second element at (7, 3), orientation 0, in image 0 only.
  l.m1(0, 0, 7, 3) = 2.0f;
  l.s1(0, 0, 14, 6) = 2.0f;
  l.ctx.numElement = 2;
  const LearnContext& ctx = l.select();
  ASSERT_EQ(ctx.numSelected, 2.0);
  EXPECT_EQ(std::vector<float>(l.outs[0].begin(), l.outs[0].begin() + 2),
            (std::vector<float>{1, 0}));
  EXPECT_EQ(std::vector<float>(l.outs[1].begin(), l.outs[1].begin() + 2),
            (std::vector<float>{4, 7}));
  EXPECT_EQ(std::vector<float>(l.outs[2].begin(), l.outs[2].begin() + 2),
            (std::vector<float>{6, 3}));
  EXPECT_EQ(l.outs[3][0], 3.25f);  // mean 6.5: 4 * 6.5 / 8
  EXPECT_EQ(l.outs[4][0], 2.625f);
  EXPECT_EQ(l.outs[3][1], 0.5f);  // mean 1
  // Template: horizontal bar of sqrt(6.5) at (8, 12), vertical bar of 1 at (14, 6).
  EXPECT_EQ(l.drawn(l.tmpl, 8, 11), std::sqrt(6.5f));
  EXPECT_EQ(l.drawn(l.tmpl, 8, 13), std::sqrt(6.5f));
  EXPECT_EQ(l.drawn(l.tmpl, 7, 12), 0.0f);
  EXPECT_EQ(l.drawn(l.tmpl, 13, 6), 1.0f);
  EXPECT_EQ(l.drawn(l.tmpl, 14, 5), 0.0f);
  // Image 0 draws its horizontal bar of 2 at (8, 12) and, at step 1, a
  // vertical bar of sqrt(2) at (14, 6); image 1 draws, at its shifted place
  // (9, 11) and orientation 0, a vertical bar of 3, and nothing at step 1.
  EXPECT_EQ(l.drawn(l.inst[0], 8, 11), 2.0f);
  EXPECT_EQ(l.drawn(l.inst[0], 15, 6), std::sqrt(2.0f));
  EXPECT_EQ(l.drawn(l.inst[1], 8, 11), 3.0f);
  EXPECT_EQ(l.drawn(l.inst[1], 10, 11), 3.0f);
  EXPECT_EQ(l.drawn(l.inst[1], 9, 10), 0.0f);
  EXPECT_EQ(l.drawn(l.inst[1], 14, 6), 0.0f);
  // Each image is inhibited around its own place.
  EXPECT_EQ(l.s1(0, 1, 8, 12), 0.0f);
  EXPECT_EQ(l.s1(1, 0, 9, 11), 0.0f);
  EXPECT_EQ(l.m1(1, 1, 4, 6), 0.0f);  // recomputed from the wiped maps
  EXPECT_EQ(l.sum(1, 4, 6), 0.0f);
}

TEST(LearnSelect, ImagesWhoseMax1IsNotPositiveAreNeitherDrawnNorInhibited) {
  // Cell (5, 5) holds 0, -1, 0.5 and 12 in the four images: its sum 11.5 wins.
  Learning l(1, 4, 16, 16, 2, 1, 0);
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> u(0.1f, 1.0f);
  for (auto& m : l.sum1)
    for (float& v : m) v = u(gen);
  const float values[4] = {0.0f, -1.0f, 0.5f, 12.0f};
  for (int i = 0; i < 4; ++i) l.m1(i, 0, 5, 5) = values[i];
  const auto before = l.sum1;
  const auto max1Before = l.max1;
  l.select();
  ASSERT_EQ(l.outs[1][0], 5.0f);
  ASSERT_EQ(l.outs[2][0], 5.0f);
  for (int i : {0, 1}) {
    EXPECT_EQ(l.sum1[l.e(i, 0)], before[l.e(i, 0)]);
    EXPECT_EQ(l.max1[l.e(i, 0)], max1Before[l.e(i, 0)]);
    for (float v : l.inst[i]) EXPECT_EQ(v, 0.0f);
  }
  for (int i : {2, 3}) {
    EXPECT_EQ(l.s1(i, 0, 10, 10), 0.0f);
    EXPECT_EQ(l.drawn(l.inst[i], 10, 10), std::sqrt(values[i]));
  }
}

TEST(LearnSelect, NegativeMeanIsRecordedButDrawsNoTemplate) {
  Learning l(1, 1, 16, 16, 2, 1, 0);
  l.fillMax1(-3.0f);
  l.m1(0, 0, 4, 5) = -1.0f;
  l.means = {-2.0f, 0.0f};
  const LearnContext& ctx = l.select();
  EXPECT_EQ(ctx.numSelected, 1.0);
  EXPECT_EQ(l.outs[1][0], 4.0f);
  EXPECT_EQ(l.outs[2][0], 5.0f);
  EXPECT_EQ(l.outs[3][0], 1.0f);  // halfway from -2 to 0
  for (float v : l.tmpl) EXPECT_EQ(v, 0.0f);
}

TEST(LearnSelect, AStepWithNoCandidateEndsTheSelectionWithoutARecord) {
  {
    // An empty candidate range: nothing is recorded, drawings are cleared.
    Learning l(1, 1, 12, 12, 2, 4, 2);
    std::fill(l.tmpl.begin(), l.tmpl.end(), 5.0f);
    l.fillMax1(1.0f);
    l.ctx.numElement = 4;
    const LearnContext& ctx = l.select();
    ASSERT_GT(ctx.rowStart, ctx.rowEnd);
    EXPECT_EQ(ctx.numSelected, 0.0);
    for (const auto& out : l.outs) EXPECT_EQ(out, std::vector<float>(8, 99.0f));
    for (float v : l.tmpl) EXPECT_EQ(v, 0.0f);
  }
  {
    // Sums at -1e10 everywhere but cell (4, 4), whose value came from pixel
    // (0, 4) outside the map; its other shift lands outside too. The first
    // step takes it and its refresh leaves -1e10, so the second step finds
    // nothing above -1e10 and the selection ends at one element, although
    // the threshold would let it go on.
    Learning l(1, 1, 20, 20, 1, 2, 0);
    l.shiftRow[0] = {-4, 30};
    l.shiftCol[0] = {0, 0};
    l.shiftOri[0] = {0, 0};
    for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
    l.fillMax1(-1e10f);
    l.m1(0, 0, 4, 4) = 3.0f;
    l.ctx.numElement = 4;
    const LearnContext& ctx = l.select();
    EXPECT_EQ(ctx.numSelected, 1.0);
    EXPECT_EQ(l.outs[1][0], 4.0f);
    EXPECT_EQ(l.outs[1][1], 99.0f);
    EXPECT_EQ(l.m1(0, 0, 4, 4), -1e10f);
    EXPECT_EQ(l.sum(0, 4, 4), -1e10f);
  }
}

TEST(LearnSelect, TraceOutsideTheTablesAtTheChosenCellSkipsThatImage) {
  Learning l(1, 2, 16, 16, 2, 1, 0);
  for (auto& f : l.inhibition) std::fill(f.begin(), f.end(), 0.0f);
  l.m1(0, 0, 4, 4) = 2.0f;
  l.m1(1, 0, 4, 4) = 2.0f;
  l.tr(0, 0, 4, 4) = 5;  // numshift is 1
  l.s1(0, 0, 8, 8) = 2.0f;
  l.s1(1, 0, 8, 8) = 2.0f;
  const LearnContext& ctx = l.select();
  EXPECT_EQ(ctx.numSelected, 1.0);
  EXPECT_EQ(l.s1(0, 0, 8, 8), 2.0f);
  for (float v : l.inst[0]) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(l.s1(1, 0, 8, 8), 0.0f);
  EXPECT_EQ(l.drawn(l.inst[1], 8, 8), std::sqrt(2.0f));
  EXPECT_EQ(l.console, "");
}

// A learning call big enough for its refreshes to run on several workers:
// 24 images, 8 orientations, subsample 1, h = 5, L = 3, 27 shifts per
// orientation (one row and column either way, the orientation and its two
// neighbours), inhibition that wipes out the acting orientation and its
// neighbours near the element and halves the rest, MAX1 maps and traces
// from the module's own search.
Learning bigLearning(std::uint32_t seed) {
  const int images = 24, h = 5;
  Learning l(8, images, 72, 64, 1, h, 3);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (auto& m : l.sum1)
    for (float& v : m) v = u(gen) < 0.05f ? 0.0f : u(gen);
  for (int o = 0; o < 8; ++o) {
    l.shiftRow[o].clear();
    l.shiftCol[o].clear();
    l.shiftOri[o].clear();
    for (int d : {7, 0, 1})
      for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
          l.shiftRow[o].push_back(dr);
          l.shiftCol[o].push_back(dc);
          l.shiftOri[o].push_back((o + d) % 8);
        }
  }
  const int side = 4 * h + 1;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      const int d = (a - b + 8) % 8;
      auto& f = vx::at(l.inhibition, a + 8 * b);
      for (int k = 0; k < side * side; ++k) {
        const int dr = k % side - 2 * h, dc = k / side - 2 * h;
        f[k] = (d <= 1 || d == 7) && dr * dr + dc * dc <= 3 * h * h ? 0.0f : 0.5f;
      }
    }
  l.means = {0.0f, 2.0f, 7.0f};
  l.lambdas = {0.0f, 1.0f, 3.0f};
  l.logZs = {0.0f, 0.5f, 2.0f};
  for (auto& out : l.outs) out.assign(12, 99.0f);
  l.ctx.numElement = 12;
  LearnContext& ctx = l.bind();
  ctx.max1Height = l.mh;
  ctx.max1Width = l.mw;
  for (int i = 0; i < images; ++i)
    for (int o = 0; o < 8; ++o)
      for (int col = 1; col <= l.mw; ++col)
        for (int row = 1; row <= l.mh; ++row) {
          const ShiftBest best = shiftSearch(ctx, i, o, row, col);
          l.m1(i, o, row, col) = best.value;
          l.tr(i, o, row, col) = best.index;
        }
  return l;
}

// Everything a learning call changes or reports.
struct Outcome {
  std::vector<std::vector<float>> sum1, max1, inst, sums;
  std::vector<std::vector<std::int32_t>> trace;
  std::vector<float> outs, tmpl;
  double numSelected;
  std::string console;
  explicit Outcome(const Learning& l)
      : sum1(l.sum1),
        max1(l.max1),
        inst(l.inst),
        trace(l.trace),
        tmpl(l.tmpl),
        numSelected(l.ctx.numSelected),
        console(l.console) {
    for (const auto& out : l.outs) outs.insert(outs.end(), out.begin(), out.end());
    for (const auto& map : l.ctx.sumMax1) sums.emplace_back(map.data(), map.data() + map.count());
  }
  // Bit for bit: every float compared through its bytes (NaN included).
  bool operator==(const Outcome& o) const {
    const auto same = [](const std::vector<std::vector<float>>& a,
                         const std::vector<std::vector<float>>& b) {
      if (a.size() != b.size()) return false;
      for (std::size_t m = 0; m < a.size(); ++m) {
        if (a[m].size() != b[m].size() ||
            std::memcmp(a[m].data(), b[m].data(), a[m].size() * sizeof(float)) != 0)
          return false;
      }
      return true;
    };
    return same(sum1, o.sum1) && same(max1, o.max1) && same(inst, o.inst) && same(sums, o.sums) &&
           same({outs}, {o.outs}) && same({tmpl}, {o.tmpl}) && trace == o.trace &&
           numSelected == o.numSelected && console == o.console;
  }
};

// The whole selection under every thread count and instruction set gives
// what the images in turn give (one thread): plain maps; images whose maps
// share one array (which must stay in turn); and a trace naming no shift,
// whose diagnostics must come in the same order.
TEST(LearnSelect, EveryThreadCountGivesTheImagesInTurnBitForBit) {
  enum Variant { kPlain, kSharedMaps, kBadTrace };
  for (const Variant variant : {kPlain, kSharedMaps, kBadTrace}) {
    const auto learn = [&](const RunSettings& run) {
      Learning l = bigLearning(5);
      l.ctx.run = run;
      if (variant == kBadTrace) l.tr(3, 2, 30, 30) = 99;
      l.bind();
      if (variant == kSharedMaps) {
        // Image 4's cells hold image 1's arrays, as after {A, A} in the host.
        for (int o = 0; o < 8; ++o) {
          l.ctx.sum1Maps[l.e(4, o)] = l.ctx.sum1Maps[l.e(1, o)];
          l.ctx.max1Maps[l.e(4, o)] = l.ctx.max1Maps[l.e(1, o)];
          l.ctx.max1Trace[l.e(4, o)] = l.ctx.max1Trace[l.e(1, o)];
        }
      }
      selectElements(l.ctx);
      return Outcome(l);
    };
    const Outcome inTurn = learn(RunSettings{});
    ASSERT_GT(inTurn.numSelected, 5.0) << variant;
    EXPECT_EQ(inTurn.console.empty(), variant != kBadTrace) << variant;
    vx::testing::forEachRunSetting([&](const std::string& setting, const RunSettings& run) {
      EXPECT_TRUE(learn(run) == inTurn) << setting << ", variant " << variant;
    });
  }
}

}  // namespace
}  // namespace vx::learn
