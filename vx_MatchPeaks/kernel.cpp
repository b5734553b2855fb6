#include "vx_MatchPeaks/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "vx/parallel.hpp"
#include "vx_MatchPeaks/collapse_loops.hpp"

namespace vx::peaks {
namespace {

// Below this many cell updates (or sorted candidates) per thread a call
// stays on fewer threads: starting one costs more than that much work.
constexpr double kLeastUpdatesPerThread = 1 << 15;

std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// The cell of a coarser (or finer) resolution that reference position
// `position` reads: the single product rounded down, clamped to the last cell.
std::int32_t resolutionCell(std::int32_t position, float ratio, std::int32_t size) {
  const double cell = std::floor(static_cast<double>(static_cast<float>(position) * ratio));
  const auto last = static_cast<double>(size - 1);
  return static_cast<std::int32_t>(cell < last ? cell : last);
}

// The quotient of two sizes, rounded to single.
float sizeRatio(std::int32_t height, std::int32_t refHeight) {
  return static_cast<float>(static_cast<double>(height) / static_cast<double>(refHeight));
}

// The state of one greedy search: the suppressed cells and the sizes that
// turn a chosen cell into a detection.
class Search {
 public:
  Search(const ReferenceGrid& grid, const std::vector<std::int32_t>& resHeight,
         std::int32_t suppressRadius, std::vector<PeakDetection>& detections)
      : grid_(grid),
        resHeight_(resHeight),
        suppressRadius_(suppressRadius),
        detections_(detections),
        suppressed_(static_cast<std::size_t>(grid.height) * static_cast<std::size_t>(grid.width),
                    0) {
    detections_.clear();
  }

  bool suppressed(std::ptrdiff_t k) const { return vx::at(suppressed_, k) != 0; }

  // Reports reference cell k and suppresses the disc around it.
  void detect(std::ptrdiff_t k) {
    const auto H = static_cast<std::ptrdiff_t>(grid_.height);
    const auto y = static_cast<std::int32_t>(k % H);
    const auto x = static_cast<std::int32_t>(k / H);
    const std::int32_t iR = vx::at(grid_.bestResolution, k);
    const float scale = sizeRatio(vx::at(resHeight_, iR), grid_.height);

    PeakDetection d;
    d.row = static_cast<float>(
        std::floor(static_cast<double>(static_cast<float>(y)) * static_cast<double>(scale) + 0.5));
    d.col = static_cast<float>(
        std::floor(static_cast<double>(static_cast<float>(x)) * static_cast<double>(scale) + 0.5));
    d.resolution = static_cast<float>(iR);
    d.templ = static_cast<float>(vx::at(grid_.bestTemplate, k));
    d.score = vx::at(grid_.bestScore, k);
    detections_.push_back(d);

    const float rad =
        static_cast<float>(static_cast<double>(suppressRadius_) / static_cast<double>(scale));
    const float rad2 = rad * rad;
    suppressDisc(y, x, rad, rad2);
    // rad > 0 puts the cell itself in its disc; at positions beyond single
    // precision the rounded bounds could step over it, and the search would
    // then pick it forever.
    vx::at(suppressed_, k) = 1;
  }

 private:
  // The cells (y', x') with floor(x - rad) <= x' < x + rad (and likewise for
  // rows) and (x' - x)^2 + (y' - y)^2 < rad2, visited within the grid only.
  void suppressDisc(std::int32_t y, std::int32_t x, float rad, float rad2) {
    const double xFirst = std::floor(static_cast<double>(static_cast<float>(x) - rad));
    const double yFirst = std::floor(static_cast<double>(static_cast<float>(y) - rad));
    const double xEnd = static_cast<double>(x) + static_cast<double>(rad);
    const double yEnd = static_cast<double>(y) + static_cast<double>(rad);
    // A squared distance d (an integer) is below rad2 exactly when d < ceil(rad2).
    const double ceiling = std::ceil(static_cast<double>(rad2));
    const std::int64_t below = ceiling >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                                 : static_cast<std::int64_t>(ceiling);
    const std::int64_t x0 = xFirst > 0.0 ? static_cast<std::int64_t>(xFirst) : 0;
    const std::int64_t y0 = yFirst > 0.0 ? static_cast<std::int64_t>(yFirst) : 0;
    for (std::int64_t xp = x0; xp < grid_.width && static_cast<double>(xp) < xEnd; ++xp) {
      const std::int64_t dx = xp - x;
      for (std::int64_t yp = y0; yp < grid_.height && static_cast<double>(yp) < yEnd; ++yp) {
        const std::int64_t dy = yp - y;
        if (dx * dx + dy * dy < below) {
          vx::at(suppressed_, xp * grid_.height + yp) = 1;
        }
      }
    }
  }

  const ReferenceGrid& grid_;
  const std::vector<std::int32_t>& resHeight_;
  std::int32_t suppressRadius_;
  std::vector<PeakDetection>& detections_;
  std::vector<std::uint8_t> suppressed_;
};

}  // namespace

namespace {

ReferenceGrid emptyGrid(std::int32_t nR, const std::vector<std::int32_t>& resHeight,
                        const std::vector<std::int32_t>& resWidth) {
  ReferenceGrid grid;
  grid.height = vx::at(resHeight, nR - 1);
  grid.width = vx::at(resWidth, nR - 1);
  const std::size_t cells =
      static_cast<std::size_t>(grid.height) * static_cast<std::size_t>(grid.width);
  grid.bestScore.assign(cells, kNoScore);
  grid.bestTemplate.assign(cells, -1);
  grid.bestResolution.assign(cells, -1);
  return grid;
}

}  // namespace

ReferenceGrid collapseCellByCell(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                                 const std::vector<std::int32_t>& resHeight,
                                 const std::vector<std::int32_t>& resWidth,
                                 const Console& console) {
  ReferenceGrid grid = emptyGrid(nR, resHeight, resWidth);
  std::vector<std::int32_t> rowOf(static_cast<std::size_t>(grid.height));
  std::vector<std::int32_t> colOf(static_cast<std::size_t>(grid.width));
  for (std::int32_t iR = 0; iR < nR; ++iR) {
    const std::int32_t h = vx::at(resHeight, iR);
    const std::int32_t w = vx::at(resWidth, iR);
    const float ratio = sizeRatio(h, grid.height);
    for (std::int32_t y = 0; y < grid.height; ++y) vx::at(rowOf, y) = resolutionCell(y, ratio, h);
    for (std::int32_t x = 0; x < grid.width; ++x) vx::at(colOf, x) = resolutionCell(x, ratio, w);

    for (std::int32_t iT = 0; iT < nT; ++iT) {
      const std::int32_t m = iR * nT + iT;
      const ConstFloatMap& map = vx::at(sum2Maps, m);
      std::ptrdiff_t k = 0;
      for (std::int32_t x = 0; x < grid.width; ++x) {
        const std::int32_t xx = vx::at(colOf, x);
        for (std::int32_t y = 0; y < grid.height; ++y, ++k) {
          const std::int32_t yy = vx::at(rowOf, y);
          const float v = map(yy, xx);
          if (static_cast<double>(v) > 1000.0 && console) {
            console(format("iR=%d,iT=%d,i=%d (%d %d) of %d:(%d %d), %.3f, nT=%d, nR=%d\n", iR, iT,
                           m, yy, xx, iR, w, h, static_cast<double>(v), nT, nR));
            if (map.contains(3, 183)) {
              console(format("S2=%.3f\n", static_cast<double>(map(3, 183))));
            } else {
              console(format("S2=%s\n", kOutsidePlaceholder));
            }
          }
          if (v > vx::at(grid.bestScore, k)) {
            vx::at(grid.bestScore, k) = v;
            vx::at(grid.bestTemplate, k) = iT;
            vx::at(grid.bestResolution, k) = iR;
          }
        }
      }
    }
  }
  return grid;
}

ReferenceGrid collapseOntoReference(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                                    const std::vector<std::int32_t>& resHeight,
                                    const std::vector<std::int32_t>& resWidth,
                                    const Console& console, const RunSettings& run) {
  ReferenceGrid grid = emptyGrid(nR, resHeight, resWidth);
  const std::int32_t H = grid.height;
  const std::int32_t W = grid.width;
  // Each resolution's row and column tables, formed as the plain form forms them.
  std::vector<std::int32_t> rowOf(static_cast<std::size_t>(nR) * static_cast<std::size_t>(H));
  std::vector<std::int32_t> colOf(static_cast<std::size_t>(nR) * static_cast<std::size_t>(W));
  std::vector<char> direct(static_cast<std::size_t>(nR), 1);
  for (std::int32_t iR = 0; iR < nR; ++iR) {
    const std::int32_t h = vx::at(resHeight, iR);
    const std::int32_t w = vx::at(resWidth, iR);
    const float ratio = sizeRatio(h, H);
    std::int32_t* rows = rowOf.data() + static_cast<std::ptrdiff_t>(iR) * H;
    std::int32_t* cols = colOf.data() + static_cast<std::ptrdiff_t>(iR) * W;
    for (std::int32_t y = 0; y < H; ++y) {
      rows[y] = resolutionCell(y, ratio, h);
      if (rows[y] != y) vx::at(direct, iR) = 0;
    }
    for (std::int32_t x = 0; x < W; ++x) cols[x] = resolutionCell(x, ratio, w);
  }

  // Strips of reference columns are independent: every cell still sees the
  // maps in the plain order (resolution, then template), and a strip's three
  // grids stay in cache while all maps pass. A value above 1000 must print
  // in the plain form's order, on the calling thread: such a call is made
  // again by the plain form, which prints as it goes.
  const auto keepBetter = run.avx2() ? &avx2::keepBetter : &baseline::keepBetter;
  const std::int32_t stripWidth = std::max<std::int32_t>(1, std::min<std::int32_t>(W, 16384 / H));
  const std::int32_t strips = (W + stripWidth - 1) / stripWidth;
  const double updates = static_cast<double>(H) * W * nT * nR;
  std::vector<char> loud(static_cast<std::size_t>(strips), 0);
  parallelFor(strips, 1, threadsFor(run, updates, kLeastUpdatesPerThread),
              [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                for (std::ptrdiff_t strip = begin; strip < end; ++strip) {
                  const std::int32_t xBegin = static_cast<std::int32_t>(strip) * stripWidth;
                  const std::int32_t xEnd = std::min(W, xBegin + stripWidth);
                  bool anyLoud = false;
                  for (std::int32_t iR = 0; iR < nR; ++iR) {
                    const std::int32_t* rows = rowOf.data() + static_cast<std::ptrdiff_t>(iR) * H;
                    const std::int32_t* cols = colOf.data() + static_cast<std::ptrdiff_t>(iR) * W;
                    const std::int32_t h = vx::at(resHeight, iR);
                    for (std::int32_t iT = 0; iT < nT; ++iT) {
                      const float* map = vx::at(sum2Maps, iR * nT + iT).data();
                      for (std::int32_t x = xBegin; x < xEnd; ++x) {
                        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(x) * H;
                        ReferenceColumn to;
                        to.bestScore = grid.bestScore.data() + k;
                        to.bestTemplate = grid.bestTemplate.data() + k;
                        to.bestResolution = grid.bestResolution.data() + k;
                        to.height = H;
                        const float* column = map + static_cast<std::ptrdiff_t>(cols[x]) * h;
                        anyLoud = keepBetter(column, rows, vx::at(direct, iR) != 0, to, iT, iR) ||
                                  anyLoud;
                      }
                    }
                  }
                  vx::at(loud, strip) = anyLoud ? 1 : 0;
                }
              });
  if (console && std::find(loud.begin(), loud.end(), 1) != loud.end()) {
    return collapseCellByCell(sum2Maps, nT, nR, resHeight, resWidth, console);
  }
  return grid;
}

namespace {

// Sorts `items` by `before` (a strict total order): on one thread at once;
// on several, in slices on workers, then merged pairwise, which gives the
// same list because no two items are equivalent.
template <typename Item, typename Before>
void sortInSlices(std::vector<Item>& items, const Before& before, const RunSettings& run) {
  const auto n = static_cast<std::ptrdiff_t>(items.size());
  const int threads = threadsFor(run, static_cast<double>(n), kLeastUpdatesPerThread);
  if (threads <= 1) {
    std::sort(items.begin(), items.end(), before);
    return;
  }
  const std::ptrdiff_t slice = (n + threads - 1) / threads;
  parallelFor(threads, 1, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t c = begin; c < end; ++c) {
      const std::ptrdiff_t first = std::min(n, c * slice);
      std::sort(items.begin() + first, items.begin() + std::min(n, first + slice), before);
    }
  });
  std::vector<Item> merged(items.size());
  for (std::ptrdiff_t width = slice; width < n; width *= 2) {
    const std::ptrdiff_t pairs = (n + 2 * width - 1) / (2 * width);
    parallelFor(pairs, 1, static_cast<int>(std::min<std::ptrdiff_t>(pairs, threads)),
                [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                  for (std::ptrdiff_t p = begin; p < end; ++p) {
                    const auto first = items.begin() + p * 2 * width;
                    const auto middle = items.begin() + std::min(n, p * 2 * width + width);
                    const auto last = items.begin() + std::min(n, (p + 1) * 2 * width);
                    std::merge(first, middle, middle, last, merged.begin() + p * 2 * width, before);
                  }
                });
    items.swap(merged);
  }
}

// A score (never NaN) as an unsigned key whose order is the score's, higher
// scores giving lower keys; -0 and +0, equal scores, give the same key.
std::uint32_t descendingKey(float score) {
  const float canonical = score == 0.0f ? 0.0f : score;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &canonical, sizeof bits);
  const std::uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

// The candidates a search may pick, ordered by score, higher first, equal
// scores in scan order. Cells that kept kNoScore are never chosen, and the
// walk stops at the first cell below the threshold, after which every cell
// is below it too: neither kind enters the order. Grids of up to 2^32 cells
// sort one 64-bit key per cell (score key, then cell), which orders as the
// comparison does and reads no score while sorting.
std::vector<std::uint64_t> candidateOrder(const std::vector<float>& score, float scoreThreshold,
                                          const RunSettings& run) {
  const auto chosen = [&](std::size_t k) {
    return score[k] > kNoScore && !(score[k] < scoreThreshold);
  };
  std::vector<std::uint64_t> order;
  order.reserve(score.size());
  if (std::uint64_t{score.size()} <=
      (std::uint64_t{1} << 32)) {  // always so where size_t has 32 bits
    for (std::size_t k = 0; k < score.size(); ++k) {
      if (chosen(k)) order.push_back(std::uint64_t{descendingKey(score[k])} << 32 | k);
    }
    sortInSlices(order, std::less<std::uint64_t>(), run);
    for (std::uint64_t& key : order) key &= 0xffffffffu;  // the cell alone
    return order;
  }
  for (std::size_t k = 0; k < score.size(); ++k) {
    if (chosen(k)) order.push_back(k);
  }
  sortInSlices(
      order,
      [&score](std::uint64_t a, std::uint64_t b) {
        const float sa = score[a];
        const float sb = score[b];
        return sa > sb || (!(sb > sa) && a < b);
      },
      run);
  return order;
}

}  // namespace

void searchDetections(const ReferenceGrid& grid, const std::vector<std::int32_t>& resHeight,
                      std::int32_t suppressRadius, float scoreThreshold,
                      std::vector<PeakDetection>& detections, const RunSettings& run) {
  Search search(grid, resHeight, suppressRadius, detections);
  const std::vector<float>& score = grid.bestScore;
  const std::vector<std::uint64_t> order = candidateOrder(score, scoreThreshold, run);
  // Suppression only grows, so the first unsuppressed cell in this order is
  // the one the rescan would find, and the walk never goes back.
  for (std::size_t p = 0;; ++p) {
    while (p < order.size() && search.suppressed(static_cast<std::ptrdiff_t>(order[p]))) ++p;
    if (p == order.size()) return;
    const auto k = static_cast<std::ptrdiff_t>(order[p]);
    if (vx::at(score, k) < scoreThreshold) return;
    search.detect(k);
  }
}

void searchDetectionsReference(const ReferenceGrid& grid,
                               const std::vector<std::int32_t>& resHeight,
                               std::int32_t suppressRadius, float scoreThreshold,
                               std::vector<PeakDetection>& detections) {
  Search search(grid, resHeight, suppressRadius, detections);
  for (;;) {
    float cur = kNoScore;
    bool found = false;
    std::ptrdiff_t chosen = 0;
    std::ptrdiff_t k = 0;
    for (std::int32_t x = 0; x < grid.width; ++x) {
      for (std::int32_t y = 0; y < grid.height; ++y, ++k) {
        if (!search.suppressed(k) && vx::at(grid.bestScore, k) > cur) {
          cur = vx::at(grid.bestScore, k);
          chosen = k;
          found = true;
        }
      }
    }
    if (!found || cur < scoreThreshold) return;
    search.detect(chosen);
  }
}

void findDetections(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                    const std::vector<std::int32_t>& resHeight,
                    const std::vector<std::int32_t>& resWidth, std::int32_t suppressRadius,
                    float scoreThreshold, const Console& console,
                    std::vector<PeakDetection>& detections, const RunSettings& run) {
  const ReferenceGrid grid =
      collapseOntoReference(sum2Maps, nT, nR, resHeight, resWidth, console, run);
  searchDetections(grid, resHeight, suppressRadius, scoreThreshold, detections, run);
}

}  // namespace vx::peaks
