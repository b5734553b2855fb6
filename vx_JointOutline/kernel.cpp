#include "vx_JointOutline/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "vx/edition.hpp"
#include "vx/parallel.hpp"

namespace vx::learn {
namespace {

// floor(a / subsample), the quotient formed in single precision from the two
// integers converted to single.
Coord floorQuotient(Coord a, std::int32_t subsample) {
  const float quotient = static_cast<float>(a) / static_cast<float>(subsample);
  return static_cast<Coord>(std::floor(quotient));
}

std::ptrdiff_t pixelIndex(const LearnContext& ctx, Coord x, Coord y) {
  return static_cast<std::ptrdiff_t>(x - 1) +
         static_cast<std::ptrdiff_t>(y - 1) * static_cast<std::ptrdiff_t>(ctx.mapHeight);
}

std::ptrdiff_t cellIndex(const LearnContext& ctx, Coord row, Coord col) {
  return static_cast<std::ptrdiff_t>(row - 1) +
         static_cast<std::ptrdiff_t>(col - 1) * static_cast<std::ptrdiff_t>(ctx.max1Height);
}

std::size_t imageMap(const LearnContext& ctx, std::int32_t i, std::int32_t o) {
  return static_cast<std::size_t>(i) +
         static_cast<std::size_t>(ctx.numImage) * static_cast<std::size_t>(o);
}

std::size_t inhibitionMap(const LearnContext& ctx, std::int32_t a, std::int32_t b) {
  return static_cast<std::size_t>(a) +
         static_cast<std::size_t>(ctx.numOrient) * static_cast<std::size_t>(b);
}

void print(const LearnContext& ctx, const std::string& text) {
  if (ctx.console) ctx.console(text);
}

// The correction of a summed MAX1 cell by the change of one image's value:
// (v - old) + sum, the difference formed first. The default edition rounds
// the difference to single before adding; the 32-bit edition keeps both
// operations wide and rounds once when it stores.
float correctedSum(float v, float old, float sum) {
  const Intermediate difference = static_cast<Intermediate>(v) - static_cast<Intermediate>(old);
  return static_cast<float>(difference + static_cast<Intermediate>(sum));
}

// Whether candidate (row, col, o) comes before (bestRow, bestCol, bestO) in
// row, column, orientation order.
bool visitedEarlier(Coord row, Coord col, std::int32_t o, const Candidate& best) {
  if (row != best.row) return row < best.row;
  if (col != best.col) return col < best.col;
  return o < best.ori;
}

}  // namespace

std::int32_t max1Extent(std::int32_t extent, std::int32_t subsample) {
  const float quotient = std::floor(static_cast<float>(extent) / static_cast<float>(subsample));
  // Extents near 2^31 round up to 2^31 in single precision.
  if (quotient >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(quotient);
}

void prepareLearning(LearnContext& ctx) {
  const Coord h = ctx.halfSize;
  const Coord reach = ctx.shiftReach;
  ctx.max1Height = max1Extent(ctx.mapHeight, ctx.subsample);
  ctx.max1Width = max1Extent(ctx.mapWidth, ctx.subsample);

  ctx.rowStart = floorQuotient(h + 1, ctx.subsample) + 1 + reach;
  ctx.rowEnd = floorQuotient(Coord{ctx.mapHeight} - h, ctx.subsample) - 1 - reach;
  ctx.colStart = floorQuotient(h + 1, ctx.subsample) + 1 + reach;
  ctx.colEnd = floorQuotient(Coord{ctx.mapWidth} - h, ctx.subsample) - 1 - reach;
  // With h and L not negative the range lies inside the MAX1 grid already;
  // the clip keeps any other context inside its maps.
  ctx.rowStart = std::max<Coord>(ctx.rowStart, 1);
  ctx.rowEnd = std::min<Coord>(ctx.rowEnd, ctx.max1Height);
  ctx.colStart = std::max<Coord>(ctx.colStart, 1);
  ctx.colEnd = std::min<Coord>(ctx.colEnd, ctx.max1Width);
  // No candidate when either side is empty: then the other is made empty
  // too, so that no scan walks it for nothing (a 0 x 2^31 map ends at once).
  if (ctx.rowStart > ctx.rowEnd) ctx.colEnd = std::min(ctx.colEnd, ctx.colStart - 1);
  if (ctx.colStart > ctx.colEnd) ctx.rowEnd = std::min(ctx.rowEnd, ctx.rowStart - 1);

  // The working maps first, so that nothing of the caller's has changed
  // should they not fit in memory.
  ctx.sumMax1.assign(static_cast<std::size_t>(std::max(ctx.numOrient, 0)),
                     FloatBuffer(ctx.max1Height, ctx.max1Width));

  const std::ptrdiff_t pixels =
      static_cast<std::ptrdiff_t>(std::max(ctx.mapHeight, 0)) * std::max(ctx.mapWidth, 0);
  if (pixels > 0) {
    std::fill(ctx.templateDrawing.data(), ctx.templateDrawing.data() + pixels, 0.0f);
    for (const FloatMap& drawing : ctx.instanceDrawings) {
      std::fill(drawing.data(), drawing.data() + pixels, 0.0f);
    }
  }

  // Per cell the images are added in order 0, 1, ... onto 0; walking image by
  // image over the whole range keeps that order and reads each map in memory order.
  for (std::int32_t o = 0; o < ctx.numOrient; ++o) {
    float* sum = vx::at(ctx.sumMax1, o).data();
    for (std::int32_t i = 0; i < ctx.numImage; ++i) {
      const float* max1 = ctx.max1Maps[imageMap(ctx, i, o)].data();
      for (Coord col = ctx.colStart; col <= ctx.colEnd; ++col) {
        for (Coord row = ctx.rowStart; row <= ctx.rowEnd; ++row) {
          const std::ptrdiff_t q = cellIndex(ctx, row, col);
          sum[q] = sum[q] + max1[q];
        }
      }
    }
  }
}

ShiftBest shiftSearch(const LearnContext& ctx, std::int32_t i, std::int32_t o, Coord x0, Coord y0) {
  ShiftBest result;
  const std::int32_t* shiftRow = vx::at(ctx.shiftRow, o);
  const std::int32_t* shiftCol = vx::at(ctx.shiftCol, o);
  const std::int32_t* shiftOri = vx::at(ctx.shiftOri, o);
  for (std::int32_t k = 0; k < ctx.numshift; ++k) {
    const Coord x = x0 + shiftRow[k];
    const Coord y = y0 + shiftCol[k];
    if (x < 1 || x > ctx.mapHeight || y < 1 || y > ctx.mapWidth) continue;
    const float v = ctx.sum1Maps[imageMap(ctx, i, shiftOri[k])].data()[pixelIndex(ctx, x, y)];
    if (v > result.value) {
      result.value = v;
      result.index = k;
    }
  }
  return result;
}

namespace {

// The MAX1 cells whose shifts may reach the pixels an element at SUM1 pixel
// (x, y) inhibits, clipped to the candidate range (inclusive bounds).
struct RefreshWindow {
  Coord rowLow = 0;
  Coord rowHigh = -1;
  Coord colLow = 0;
  Coord colHigh = -1;
  std::int64_t cells() const {
    return rowLow > rowHigh || colLow > colHigh ? 0
                                                : (rowHigh - rowLow + 1) * (colHigh - colLow + 1);
  }
};

RefreshWindow refreshWindow(const LearnContext& ctx, Coord x, Coord y) {
  const Coord reach2h = 2 * Coord{ctx.halfSize};
  const Coord reach = ctx.shiftReach;
  RefreshWindow w;
  w.rowLow = std::max(ctx.rowStart, floorQuotient(x - reach2h, ctx.subsample) - reach + 1);
  w.rowHigh = std::min(ctx.rowEnd, floorQuotient(x + reach2h, ctx.subsample) + reach);
  w.colLow = std::max(ctx.colStart, floorQuotient(y - reach2h, ctx.subsample) - reach + 1);
  w.colHigh = std::min(ctx.colEnd, floorQuotient(y + reach2h, ctx.subsample) + reach);
  return w;
}

// The refresh of one image: `report(text)` receives the diagnostics and
// `correct(b, q, value, old)` each change of a cell of orientation b, which
// the summed MAX1 maps must follow. Touches only image i's maps.
template <typename Report, typename Correct>
void refreshImage(const LearnContext& ctx, std::int32_t i, std::int32_t u, Coord x, Coord y,
                  const Report& report, const Correct& correct) {
  const Coord reach2h = 2 * Coord{ctx.halfSize};
  const std::ptrdiff_t side = static_cast<std::ptrdiff_t>(2 * reach2h + 1);

  // Phase 1: multiply image i's responses of every orientation around (x, y).
  const Coord xLow = std::max<Coord>(1, x - reach2h);
  const Coord xHigh = std::min<Coord>(ctx.mapHeight, x + reach2h);
  const Coord yLow = std::max<Coord>(1, y - reach2h);
  const Coord yHigh = std::min<Coord>(ctx.mapWidth, y + reach2h);
  for (std::int32_t b = 0; b < ctx.numOrient; ++b) {
    const ConstFloatMap& factors = ctx.inhibitionMaps[inhibitionMap(ctx, u, b)];
    const FloatMap& sum1 = ctx.sum1Maps[imageMap(ctx, i, b)];
    for (Coord py = yLow; py <= yHigh; ++py) {
      for (Coord px = xLow; px <= xHigh; ++px) {
        const std::ptrdiff_t f = static_cast<std::ptrdiff_t>(px - x + reach2h) +
                                 static_cast<std::ptrdiff_t>(py - y + reach2h) * side;
        float& response = sum1[pixelIndex(ctx, px, py)];
        response = factors[f] * response;
      }
    }
  }

  // Phase 2: the MAX1 cells whose shifts may reach the inhibited pixels,
  // clipped to the candidate range.
  const RefreshWindow window = refreshWindow(ctx, x, y);

  // Phase 3: recompute the cells whose supplying pixel was wiped out.
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(ctx.max1Height) * ctx.max1Width;
  const std::int64_t maps = std::int64_t{ctx.numImage} * ctx.numOrient;
  const std::size_t actingBase = inhibitionMap(ctx, u, 0);
  for (std::int32_t b = 0; b < ctx.numOrient; ++b) {
    const std::int64_t e = std::int64_t{i} + std::int64_t{ctx.numImage} * b;
    const bool mapInSet = e >= 0 && e < maps;
    float* max1 = mapInSet ? vx::at(ctx.max1Maps, e).data() : nullptr;
    std::int32_t* trace = mapInSet ? vx::at(ctx.max1Trace, e).data() : nullptr;
    const std::int32_t* shiftRow = vx::at(ctx.shiftRow, b);
    const std::int32_t* shiftCol = vx::at(ctx.shiftCol, b);
    const std::int32_t* shiftOri = vx::at(ctx.shiftOri, b);
    for (Coord row = window.rowLow; row <= window.rowHigh; ++row) {
      const Coord rowOffset = row * ctx.subsample - x;  // J - X before the shift
      for (Coord col = window.colLow; col <= window.colHigh; ++col) {
        const std::ptrdiff_t q = cellIndex(ctx, row, col);
        const bool cellInMap = q >= 0 && q < cells;
        if (!cellInMap) report("error ! aaa\n");
        if (!mapInSet) report("error ! bbb\n");
        if (!cellInMap || !mapInSet) continue;  // nothing to read there

        const float old = max1[q];
        const std::int32_t s = trace[q];
        if (s < 0 || s >= ctx.numshift) {
          char line[64];
          std::snprintf(line, sizeof line, "shift=%d, numshift=%d\n", s, ctx.numshift);
          report("error ! sss\n");
          report(line);
          continue;  // the shift tables have no entry s: the cell keeps its values
        }

        const Coord dj = rowOffset + shiftRow[s];
        const Coord dk = col * ctx.subsample + shiftCol[s] - y;
        if (dj < -reach2h || dj > reach2h || dk < -reach2h || dk > reach2h) continue;
        const std::size_t acting = actingBase + static_cast<std::size_t>(ctx.numOrient) *
                                                    static_cast<std::size_t>(shiftOri[s]);
        const std::ptrdiff_t f = static_cast<std::ptrdiff_t>(dj + reach2h) +
                                 static_cast<std::ptrdiff_t>(dk + reach2h) * side;
        if (!(ctx.inhibitionMaps[acting][f] == 0.0f)) continue;

        const ShiftBest found = shiftSearch(ctx, i, b, row * ctx.subsample, col * ctx.subsample);
        trace[q] = found.index;
        max1[q] = found.value;
        correct(b, q, found.value, old);
      }
    }
  }
}

}  // namespace

void inhibitAndRefresh(LearnContext& ctx, std::int32_t i, std::int32_t u, Coord x, Coord y) {
  refreshImage(
      ctx, i, u, x, y, [&ctx](const std::string& text) { print(ctx, text); },
      [&ctx](std::int32_t b, std::ptrdiff_t q, float value, float old) {
        float* sums = vx::at(ctx.sumMax1, b).data();
        sums[q] = correctedSum(value, old, sums[q]);
      });
}

void drawElement(const LearnContext& ctx, const FloatMap& drawing, std::int32_t o, Coord x, Coord y,
                 float value) {
  const Coord h = ctx.halfSize;
  const std::ptrdiff_t side = static_cast<std::ptrdiff_t>(2 * h + 1);
  const ConstFloatMap& symbol = vx::at(ctx.symbolMaps, o);
  const Coord xLow = std::max<Coord>(1, x - h);
  const Coord xHigh = std::min<Coord>(ctx.mapHeight, x + h);
  const Coord yLow = std::max<Coord>(1, y - h);
  const Coord yHigh = std::min<Coord>(ctx.mapWidth, y + h);
  for (Coord py = yLow; py <= yHigh; ++py) {
    for (Coord px = xLow; px <= xHigh; ++px) {
      const std::ptrdiff_t s =
          static_cast<std::ptrdiff_t>(px - x + h) + static_cast<std::ptrdiff_t>(py - y + h) * side;
      const float p = value * symbol[s];
      float& pixel = drawing[pixelIndex(ctx, px, py)];
      if (p > pixel) pixel = p;
    }
  }
}

Candidate bestCandidateReference(const LearnContext& ctx) {
  Candidate c;
  for (Coord row = ctx.rowStart; row <= ctx.rowEnd; ++row) {
    for (Coord col = ctx.colStart; col <= ctx.colEnd; ++col) {
      const std::ptrdiff_t q = cellIndex(ctx, row, col);
      for (std::int32_t o = 0; o < ctx.numOrient; ++o) {
        const float v = vx::at(ctx.sumMax1, o)[q];
        if (v > c.best) {
          c = Candidate{true, v, o, row, col};
        }
      }
    }
  }
  return c;
}

Candidate bestCandidate(const LearnContext& ctx) {
  // Map by map, each in memory order. A strict-greater scan in row, column,
  // orientation order keeps the first of the largest values; here a value
  // equal to the best wins when it comes earlier in that order, which gives
  // the same candidate and the same (signed) value. NaN never compares true.
  Candidate c;
  for (std::int32_t o = 0; o < ctx.numOrient; ++o) {
    const float* sum = vx::at(ctx.sumMax1, o).data();
    for (Coord col = ctx.colStart; col <= ctx.colEnd; ++col) {
      const float* column = sum + cellIndex(ctx, 1, col);
      for (Coord row = ctx.rowStart; row <= ctx.rowEnd; ++row) {
        const float v = column[row - 1];
        if (v > c.best || (c.found && v == c.best && visitedEarlier(row, col, o, c))) {
          c = Candidate{true, v, o, row, col};
        }
      }
    }
  }
  return c;
}

Lookup lookupTables(const LearnContext& ctx, float mean) {
  const float* means = ctx.meanTable;
  const float* lambdas = ctx.lambdaTable;
  const float* logZs = ctx.logZTable;
  std::int32_t j = ctx.tableSize - 1;
  while (j >= 0 && means[j] > mean) --j;
  // Below the first entry: entry 0, as above the last entry the last one.
  if (j < 0) return Lookup{lambdas[0], logZs[0]};
  if (j == ctx.tableSize - 1) return Lookup{lambdas[j], logZs[j]};

  using W = Intermediate;
  const float t = static_cast<float>((static_cast<W>(mean) - static_cast<W>(means[j])) /
                                     (static_cast<W>(means[j + 1]) - static_cast<W>(means[j])));
  Lookup out;
  out.lambda = static_cast<float>((static_cast<W>(lambdas[j + 1]) - static_cast<W>(lambdas[j])) *
                                      static_cast<W>(t) +
                                  static_cast<W>(lambdas[j]));
  out.logZ = static_cast<float>((static_cast<W>(logZs[j + 1]) - static_cast<W>(logZs[j])) *
                                    static_cast<W>(t) +
                                static_cast<W>(logZs[j]));
  return out;
}

namespace {

// Below this much work per thread (shift reads a step's refreshes may make,
// of which only the wiped-out cells' are made; about 3 ms of one core) a
// step stays on fewer threads: threads are started for every step, and on a
// busy machine a started thread may wait that long for a core.
constexpr double kLeastWorkPerThread = 1 << 20;
// The most sum corrections held for all images of one step: the refresh
// runs on workers only when its buffers fit within this.
constexpr std::int64_t kMostHeldCorrections = std::int64_t{1} << 20;

// One image's refresh at one step, chosen on the calling thread.
struct ImageStep {
  std::int32_t image = 0;
  std::int32_t ori = 0;  // the acting orientation u
  Coord x = 0;
  Coord y = 0;
  float value = 0.0f;  // the image's MAX1 value at the chosen cell
};

struct SumCorrection {
  std::ptrdiff_t cell = 0;
  std::int32_t ori = 0;
  float value = 0.0f;
  float old = 0.0f;
};

// Whether any two images' maps (SUM1, MAX1, trace, drawing) share memory:
// then each image's refresh may see another's writes, and the images stay
// on the calling thread in order.
bool imagesShareMemory(const LearnContext& ctx) {
  struct Span {
    std::uintptr_t begin, end;
    std::int32_t image;
  };
  std::vector<Span> spans;
  const auto add = [&spans](const void* data, std::size_t bytes, std::int32_t image) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (bytes > 0) spans.push_back({begin, begin + bytes, image});
  };
  const auto pixels =
      static_cast<std::size_t>(ctx.mapHeight) * static_cast<std::size_t>(ctx.mapWidth);
  const auto cells =
      static_cast<std::size_t>(ctx.max1Height) * static_cast<std::size_t>(ctx.max1Width);
  for (std::int32_t i = 0; i < ctx.numImage; ++i) {
    for (std::int32_t o = 0; o < ctx.numOrient; ++o) {
      const std::size_t e = imageMap(ctx, i, o);
      add(ctx.sum1Maps[e].data(), pixels * sizeof(float), i);
      add(ctx.max1Maps[e].data(), cells * sizeof(float), i);
      add(ctx.max1Trace[e].data(), cells * sizeof(std::int32_t), i);
    }
    add(vx::at(ctx.instanceDrawings, i).data(), pixels * sizeof(float), i);
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::uintptr_t reach = 0;
  std::int32_t reachImage = -1;
  for (const Span& span : spans) {
    if (span.begin < reach && span.image != reachImage) return true;
    if (span.end > reach) {
      reach = span.end;
      reachImage = span.image;
    }
  }
  // Spans of one image may overlap each other; a later image's span that
  // starts inside an earlier image's reach was found above, since the reach
  // is kept by the span that ends last.
  return false;
}

// Whether every trace in the candidate range names a shift. The refresh
// then never prints: its cells lie in the MAX1 grid, its maps in the sets,
// and the traces it writes name shifts too.
bool tracesNameShifts(const LearnContext& ctx) {
  if (ctx.numshift < 1) return false;
  for (const IntMap& trace : ctx.max1Trace) {
    for (Coord col = ctx.colStart; col <= ctx.colEnd; ++col) {
      for (Coord row = ctx.rowStart; row <= ctx.rowEnd; ++row) {
        const std::int32_t s = trace[cellIndex(ctx, row, col)];
        if (s < 0 || s >= ctx.numshift) return false;
      }
    }
  }
  return true;
}

// The most cells a refresh window holds: along each axis the floors of
// x - 2h and x + 2h lie at most 4h / subsample + 1 apart, widened by the
// reach on both sides (and one cell more against rounding of the single
// quotients), and never more than the candidate range.
std::int64_t mostWindowCells(const LearnContext& ctx) {
  const std::int64_t across =
      4 * std::int64_t{ctx.halfSize} / ctx.subsample + 3 + 2 * std::int64_t{ctx.shiftReach};
  const std::int64_t rows =
      std::max<std::int64_t>(0, std::min<std::int64_t>(across, ctx.rowEnd - ctx.rowStart + 1));
  const std::int64_t cols =
      std::max<std::int64_t>(0, std::min<std::int64_t>(across, ctx.colEnd - ctx.colStart + 1));
  return rows * cols;
}

// Per-image buffers of sum corrections, for refreshes on workers: the
// summed MAX1 maps are corrected afterwards on the calling thread, image by
// image in order, as the refreshes in turn would correct them. Empty when
// the images must stay on the calling thread.
class ParallelRefresh {
 public:
  explicit ParallelRefresh(const LearnContext& ctx) {
    if (ctx.run.threads < 2 || ctx.numImage < 2 || ctx.numOrient < 1) return;
    perImage_ = mostWindowCells(ctx) * ctx.numOrient;
    if (perImage_ < 1 || perImage_ * ctx.numImage > kMostHeldCorrections) return;
    if (imagesShareMemory(ctx) || !tracesNameShifts(ctx)) return;
    try {
      corrections_.resize(static_cast<std::size_t>(perImage_ * ctx.numImage));
      held_.resize(static_cast<std::size_t>(ctx.numImage));
    } catch (const std::bad_alloc&) {
      corrections_.clear();  // then the images run in turn, as without threads
      held_.clear();
    }
  }

  bool possible() const { return !corrections_.empty(); }

  // Runs the step's refreshes on workers when that is possible and worth it;
  // returns false, having changed nothing, otherwise.
  bool run(LearnContext& ctx, const std::vector<ImageStep>& steps) {
    if (corrections_.empty() || steps.size() < 2) return false;
    double work = 0.0;
    for (const ImageStep& step : steps) {
      const std::int64_t cells = refreshWindow(ctx, step.x, step.y).cells();
      if (cells * ctx.numOrient > perImage_) return false;
      work += static_cast<double>(cells) * ctx.numOrient * ctx.numshift;
    }
    const int threads =
        std::min(threadsFor(ctx.run, work, kLeastWorkPerThread), static_cast<int>(steps.size()));
    if (threads < 2) return false;
    parallelFor(static_cast<std::ptrdiff_t>(steps.size()), 1, threads,
                [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                  for (std::ptrdiff_t n = begin; n < end; ++n) {
                    const ImageStep& step = vx::at(steps, n);
                    SumCorrection* out = corrections_.data() + perImage_ * step.image;
                    std::int64_t& count = vx::at(held_, step.image);
                    count = 0;
                    drawElement(ctx, vx::at(ctx.instanceDrawings, step.image), step.ori, step.x,
                                step.y, std::sqrt(step.value));
                    // Never called: the traces name shifts (see tracesNameShifts).
                    const auto silent = [](const std::string&) {};
                    refreshImage(ctx, step.image, step.ori, step.x, step.y, silent,
                                 [&](std::int32_t b, std::ptrdiff_t q, float value, float old) {
                                   out[count++] = SumCorrection{q, b, value, old};
                                 });
                  }
                });
    for (const ImageStep& step : steps) {
      const SumCorrection* in = corrections_.data() + perImage_ * step.image;
      const std::int64_t count = vx::at(held_, step.image);
      for (std::int64_t c = 0; c < count; ++c) {
        float* sums = vx::at(ctx.sumMax1, in[c].ori).data();
        sums[in[c].cell] = correctedSum(in[c].value, in[c].old, sums[in[c].cell]);
      }
    }
    return true;
  }

 private:
  std::int64_t perImage_ = 0;
  std::vector<SumCorrection> corrections_;
  std::vector<std::int64_t> held_;
};

}  // namespace

void selectElements(LearnContext& ctx) {
  prepareLearning(ctx);
  // Images whose refresh may run on workers, apart from one another; set
  // up before the first step changes anything.
  std::vector<ImageStep> steps;
  steps.reserve(static_cast<std::size_t>(std::max(ctx.numImage, 0)));
  ParallelRefresh parallel(ctx);
  const float images = static_cast<float>(ctx.numImage);
  std::int32_t k = 0;
  for (;;) {
    const Candidate c = bestCandidate(ctx);
    // No candidate above kNoResponse: there is no element to take, so the
    // selection ends with the elements recorded so far.
    if (!c.found) break;

    ctx.outOri[k] = static_cast<float>(c.ori);
    ctx.outRow[k] = static_cast<float>(c.row);
    ctx.outCol[k] = static_cast<float>(c.col);
    const float mean = c.best / images;
    const Lookup looked = lookupTables(ctx, mean);
    ctx.outLambda[k] = looked.lambda;
    ctx.outLogZ[k] = looked.logZ;

    const Coord centreRow = c.row * ctx.subsample;
    const Coord centreCol = c.col * ctx.subsample;
    drawElement(ctx, ctx.templateDrawing, c.ori, centreRow, centreCol, std::sqrt(mean));

    // Each image's own maps say whether and where it takes part. When no
    // image's refresh touches another's maps, all are read first and the
    // refreshes may run on workers; otherwise each image is read just
    // before its refresh, in order.
    const std::ptrdiff_t q = cellIndex(ctx, c.row, c.col);
    const auto ori = static_cast<std::size_t>(c.ori);
    steps.clear();
    const auto refreshInTurn = [&ctx](const ImageStep& step) {
      drawElement(ctx, vx::at(ctx.instanceDrawings, step.image), step.ori, step.x, step.y,
                  std::sqrt(step.value));
      inhibitAndRefresh(ctx, step.image, step.ori, step.x, step.y);
    };
    for (std::int32_t i = 0; i < ctx.numImage; ++i) {
      const std::size_t e = imageMap(ctx, i, c.ori);
      const float m = ctx.max1Maps[e][q];
      const std::int32_t s = ctx.max1Trace[e][q];
      if (!(m > 0.0f)) continue;
      // A trace that names no shift gives no place in this image: skipped.
      if (s < 0 || s >= ctx.numshift) continue;
      const ImageStep step{i, ctx.shiftOri[ori][s], centreRow + ctx.shiftRow[ori][s],
                           centreCol + ctx.shiftCol[ori][s], m};
      if (parallel.possible()) {
        steps.push_back(step);
      } else {
        refreshInTurn(step);
      }
    }
    if (!steps.empty() && !parallel.run(ctx, steps)) {
      for (const ImageStep& step : steps) refreshInTurn(step);
    }

    ++k;
    if (!(k<ctx.numElement&& static_cast<double>(mean)> ctx.stopThreshold)) break;
  }
  ctx.numSelected = static_cast<double>(k);
}

}  // namespace vx::learn
