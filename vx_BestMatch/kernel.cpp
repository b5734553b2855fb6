#include "vx_BestMatch/kernel.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "vx/parallel.hpp"

namespace vx::max2 {
namespace {

struct AxisStart {
  float step = 0.0f;
  float start = 0.0f;
};

// The step and the most negative point of the lattice step * Z that is not
// beyond -shiftRange, each stage rounded to single as it is stored.
AxisStart axisStart(float shiftRange, std::int32_t sizeTemplate0) {
  AxisStart a;
  a.step = static_cast<float>(1.0 / static_cast<double>(sizeTemplate0));
  const float q = shiftRange / a.step;
  const float f = std::floor(q);
  // The remainder is formed in double and rounded once.
  const float rem = static_cast<float>(static_cast<double>(shiftRange) -
                                       static_cast<double>(f) * static_cast<double>(a.step));
  a.start = rem - shiftRange;
  return a;
}

// floor of a single value as a 32-bit integer, for values known to lie near
// a map; saturates instead of overflowing so that a bound test after it stays
// a plain integer comparison.
std::int32_t floorToInt(float value) {
  const double f = std::floor(static_cast<double>(value));
  if (!(f >= static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (f > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(f);
}

// A shift's reach in cells, shift * size, formed in double from the single
// shift and the single size. The product of two singles is exact in double,
// so it carries no rounding of its own into the window read.
double windowOffset(float shift, float size) {
  return static_cast<double>(shift) * static_cast<double>(size);
}

// One coordinate of a window read: floor(shift * size + anchor), the whole
// sum formed in double from the exact offset and the anchor's single
// position, then rounded once to single and floored. Rounding the offset to
// single before the sum would move reads that land just below a cell edge
// into the next cell.
std::int32_t windowCell(double offset, float anchor) {
  return floorToInt(static_cast<float>(offset + static_cast<double>(anchor)));
}

}  // namespace

RelativeShifts buildRelativeShifts(float shiftRange, std::int32_t sizeTemplate0) {
  const AxisStart a = axisStart(shiftRange, sizeTemplate0);
  std::vector<float> axis;
  for (float v = a.start; v <= shiftRange; v = v + a.step) axis.push_back(v);

  RelativeShifts shifts;
  shifts.shiftStep = a.step;
  shifts.shiftsPerAxis = static_cast<std::int32_t>(axis.size());
  const std::size_t n = axis.size();
  shifts.rowShift.reserve(n * n);
  shifts.colShift.reserve(n * n);
  for (std::size_t ia = 0; ia < n; ++ia) {
    for (std::size_t ib = 0; ib < n; ++ib) {
      shifts.rowShift.push_back(axis[ib]);
      shifts.colShift.push_back(axis[ia]);
    }
  }
  return shifts;
}

std::int64_t countAxisShifts(float shiftRange, std::int32_t sizeTemplate0, std::int64_t limit) {
  const AxisStart a = axisStart(shiftRange, sizeTemplate0);
  std::int64_t count = 0;
  for (float v = a.start; v <= shiftRange && count <= limit; v = v + a.step) ++count;
  return count;
}

std::int32_t truncatedScore(float max2Value) {
  const double t = std::trunc(static_cast<double>(max2Value));
  if (std::isnan(t)) return 0;  // a MAX2 value is never NaN: NaN never wins a maximum
  if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (t > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(t);
}

namespace {

// The maps are zero-filled, or left unset for a phase 1 that writes every
// anchor of every map.
template <typename... Fill>
BestMatchResult makeResult(std::int32_t nT, std::int32_t sum2Height, std::int32_t sum2Width,
                           std::int32_t subsample, Fill... fill) {
  BestMatchResult result;
  result.max2Height = subsampledExtent(sum2Height, subsample);
  result.max2Width = subsampledExtent(sum2Width, subsample);
  const auto count = static_cast<std::size_t>(nT);
  result.max2Maps.reserve(count);
  result.argShift.reserve(count);
  result.argTemplate.reserve(count);
  for (std::size_t t = 0; t < count; ++t) {
    result.max2Maps.emplace_back(result.max2Height, result.max2Width, fill...);
    result.argShift.emplace_back(result.max2Height, result.max2Width, fill...);
    result.argTemplate.emplace_back(result.max2Height, result.max2Width, fill...);
  }
  return result;
}

// The winner so far: carried over from the most recent anchor at which a
// shift improved the maximum, across templates; until the first such anchor
// it is shift 0 and the template's own index.
struct Winner {
  bool improvedYet = false;
  std::int32_t shift = 0;
  std::int32_t templ = 0;
  void startTemplate(std::int32_t t) {
    if (!improvedYet) templ = t;
  }
};

// Phase 1, shift by shift in table order with a bound test for each: the
// plain form of the windowed maximum.
void windowedMaximumReference(const ConstMapSet& sum2Maps, std::int32_t sum2Height,
                              std::int32_t sum2Width, const RelativeShifts& shifts,
                              const std::int32_t* sizeTemplates, std::int32_t subsample,
                              BestMatchResult& result) {
  const auto nT = static_cast<std::int32_t>(sum2Maps.size());
  const std::int32_t shiftCount = shifts.shiftCount();
  Winner winner;
  for (std::int32_t t = 0; t < nT; ++t) {
    winner.startTemplate(t);
    const float sF = static_cast<float>(sizeTemplates[t]);
    const ConstFloatMap& sum2 = at(sum2Maps, t);
    FloatBuffer& max2 = at(result.max2Maps, t);
    IntBuffer& argShift = at(result.argShift, t);
    IntBuffer& argTemplate = at(result.argTemplate, t);
    for (std::int32_t x = 0; x < result.max2Width; ++x) {
      const auto anchorCol = static_cast<float>(x * subsample);
      for (std::int32_t y = 0; y < result.max2Height; ++y) {
        const auto anchorRow = static_cast<float>(y * subsample);
        float best = kNoMatch;
        for (std::int32_t s = 0; s < shiftCount; ++s) {
          const std::int32_t i = windowCell(windowOffset(at(shifts.rowShift, s), sF), anchorRow);
          const std::int32_t j = windowCell(windowOffset(at(shifts.colShift, s), sF), anchorCol);
          if (i >= 0 && i < sum2Height && j >= 0 && j < sum2Width) {
            const float v = sum2(i, j);
            if (v > best) {
              best = v;
              winner = {true, s, t};
            }
          }
        }
        const std::ptrdiff_t k = max2.view().index(y, x);
        max2[k] = best;
        argShift[k] = winner.shift;
        argTemplate[k] = winner.templ;
      }
    }
  }
}

// Below this many shift reads per thread phase 1 stays on fewer threads;
// and it stays on one when each thread's window cells would pass this many
// bytes (they are held once without threads).
constexpr double kLeastReadsPerThread = 1 << 15;
constexpr double kMostCellBytesPerThread = 16.0 * (1 << 20);

// What one run of anchors (one template, one strip of anchor columns) left
// for the anchors after it: `leading` anchors at its start that no shift
// improved before any anchor of the run did (they carry the winner from
// before the run), and the winner at its end when some shift improved.
struct RunSummary {
  std::ptrdiff_t leading = 0;
  bool improved = false;
  std::int32_t shift = 0;
  std::int32_t templ = 0;
};

// Phase 1 through the axes: shift a * n + b reads row rowCell(y, b) and
// column colCell(x, a), each formed once per template from the same single
// operands; the shifts are visited in the same order, a outer and b inner,
// and a column outside the map skips its n shifts at once. Templates and
// strips of anchor columns go to workers. The winner carried from one
// anchor to the next is settled afterwards: each run leaves its leading
// anchors for the calling thread, which gives them the winner the anchors
// before them in scan order left.
void windowedMaximum(const ConstMapSet& sum2Maps, std::int32_t sum2Height, std::int32_t sum2Width,
                     const RelativeShifts& shifts, const std::int32_t* sizeTemplates,
                     std::int32_t subsample, BestMatchResult& result, const RunSettings& run) {
  const auto nT = static_cast<std::int32_t>(sum2Maps.size());
  const std::int32_t n = shifts.shiftsPerAxis;
  const std::int32_t h = result.max2Height;
  const std::int32_t w = result.max2Width;
  const auto un = static_cast<std::size_t>(n);
  const std::int32_t stripWidth = std::max<std::int32_t>(1, std::min<std::int32_t>(w, 4096 / h));
  const std::int32_t strips = (w + stripWidth - 1) / stripWidth;
  const double reads = static_cast<double>(nT) * h * w * static_cast<double>(n) * n;
  const double cellBytes = (static_cast<double>(h) + stripWidth) * n * sizeof(std::int32_t);
  const int threads =
      cellBytes > kMostCellBytesPerThread ? 1 : threadsFor(run, reads, kLeastReadsPerThread);
  std::vector<RunSummary> runs(static_cast<std::size_t>(nT) * static_cast<std::size_t>(strips));

  parallelFor(static_cast<std::ptrdiff_t>(runs.size()), 1, threads,
              [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                std::vector<std::int32_t> rowCell(static_cast<std::size_t>(h) * un);
                std::vector<std::int32_t> colCell(static_cast<std::size_t>(stripWidth) * un);
                std::int32_t rowsOf = -1;  // the template rowCell holds
                for (std::ptrdiff_t item = begin; item < end; ++item) {
                  const auto t = static_cast<std::int32_t>(item / strips);
                  const std::int32_t xBegin = static_cast<std::int32_t>(item % strips) * stripWidth;
                  const std::int32_t xEnd = std::min(w, xBegin + stripWidth);
                  const float sF = static_cast<float>(sizeTemplates[t]);
                  for (std::int32_t b = 0; b < n; ++b) {
                    // Shift b (a = 0) has rowShift axis[b]; shift a * n (b = 0) has colShift
                    // axis[a].
                    if (rowsOf != t) {
                      const double rowOffset = windowOffset(at(shifts.rowShift, b), sF);
                      for (std::int32_t y = 0; y < h; ++y) {
                        at(rowCell, std::int64_t{y} * n + b) =
                            windowCell(rowOffset, static_cast<float>(y * subsample));
                      }
                    }
                    const double colOffset =
                        windowOffset(at(shifts.colShift, std::int64_t{b} * n), sF);
                    for (std::int32_t x = xBegin; x < xEnd; ++x) {
                      at(colCell, std::int64_t{x - xBegin} * n + b) =
                          windowCell(colOffset, static_cast<float>(x * subsample));
                    }
                  }
                  rowsOf = t;
                  const float* sum2 = at(sum2Maps, t).data();
                  float* max2 = at(result.max2Maps, t).data();
                  std::int32_t* argShift = at(result.argShift, t).data();
                  std::int32_t* argTemplate = at(result.argTemplate, t).data();
                  RunSummary run;
                  std::ptrdiff_t k = static_cast<std::ptrdiff_t>(xBegin) * h;
                  for (std::int32_t x = xBegin; x < xEnd; ++x) {
                    const std::int32_t* cols = colCell.data() + std::ptrdiff_t{x - xBegin} * n;
                    for (std::int32_t y = 0; y < h; ++y, ++k) {
                      const std::int32_t* rows = rowCell.data() + std::ptrdiff_t{y} * n;
                      float best = kNoMatch;
                      for (std::int32_t a = 0; a < n; ++a) {
                        const std::int32_t j = cols[a];
                        if (j < 0 || j >= sum2Width) continue;
                        const float* column = sum2 + static_cast<std::ptrdiff_t>(j) * sum2Height;
                        for (std::int32_t bb = 0; bb < n; ++bb) {
                          const std::int32_t i = rows[bb];
                          if (i >= 0 && i < sum2Height && column[i] > best) {
                            best = column[i];
                            run.improved = true;
                            run.shift = a * n + bb;
                            run.templ = t;
                          }
                        }
                      }
                      max2[k] = best;
                      if (!run.improved) {
                        ++run.leading;  // settled on the calling thread
                        continue;
                      }
                      argShift[k] = run.shift;
                      argTemplate[k] = run.templ;
                    }
                  }
                  vx::at(runs, item) = run;
                }
              });

  // Runs in scan order (template, then strip): leading anchors take the
  // winner carried so far, which is shift 0 and their own template until
  // some anchor improved.
  Winner winner;
  for (std::size_t item = 0; item < runs.size(); ++item) {
    const auto t = static_cast<std::int32_t>(item / static_cast<std::size_t>(strips));
    winner.startTemplate(t);
    const RunSummary& run = runs[item];
    const std::ptrdiff_t first =
        static_cast<std::ptrdiff_t>(item % static_cast<std::size_t>(strips)) * stripWidth * h;
    std::int32_t* argShift = at(result.argShift, t).data() + first;
    std::int32_t* argTemplate = at(result.argTemplate, t).data() + first;
    std::fill(argShift, argShift + run.leading, winner.shift);
    std::fill(argTemplate, argTemplate + run.leading, winner.templ);
    if (run.improved) winner = {true, run.shift, run.templ};
  }
}

// Phases 2 and 3.
void mergeAndDetect(const std::vector<NeighbourList>& neighbourTemplates,
                    const RelativeShifts& shifts, const std::int32_t* sizeTemplates,
                    std::int32_t subsample, BestMatchResult& result,
                    std::vector<Max2Detection>& detections) {
  const auto nT = static_cast<std::int32_t>(result.max2Maps.size());
  const std::int32_t shiftCount = shifts.shiftCount();
  const std::int32_t h = result.max2Height;
  const std::int32_t w = result.max2Width;
  // Phase 2: merge over neighbour templates, in place and in this order.
  const std::ptrdiff_t anchors = static_cast<std::ptrdiff_t>(h) * static_cast<std::ptrdiff_t>(w);
  for (std::int32_t t = 0; t < nT; ++t) {
    const NeighbourList& list = at(neighbourTemplates, t);
    FloatBuffer& max2 = at(result.max2Maps, t);
    IntBuffer& argShift = at(result.argShift, t);
    IntBuffer& argTemplate = at(result.argTemplate, t);
    for (std::int32_t n = 0; n < list.count; ++n) {
      const std::int32_t u = list.indices[n];
      const FloatBuffer& max2u = at(result.max2Maps, u);
      const IntBuffer& argShiftU = at(result.argShift, u);
      const IntBuffer& argTemplateU = at(result.argTemplate, u);
      for (std::ptrdiff_t k = 0; k < anchors; ++k) {
        if (max2[k] < max2u[k]) {
          max2[k] = max2u[k];
          argTemplate[k] = argTemplateU[k];
          argShift[k] = argShiftU[k];
        }
      }
    }
  }

  // Phase 3: an anchor is a detection when its template wins there with a
  // shift that moves it by at least 0 and less than 1 cell in each direction.
  // With no shifts at all there is nothing to look up and nothing to report.
  detections.clear();
  if (shiftCount == 0) return;
  for (std::int32_t t = 0; t < nT; ++t) {
    const float sF = static_cast<float>(sizeTemplates[t]);
    const double size = static_cast<double>(sizeTemplates[t]);
    const FloatBuffer& max2 = at(result.max2Maps, t);
    const IntBuffer& argShift = at(result.argShift, t);
    const IntBuffer& argTemplate = at(result.argTemplate, t);
    for (std::int32_t x = 0; x < w; ++x) {
      for (std::int32_t y = 0; y < h; ++y) {
        const std::ptrdiff_t k = max2.view().index(y, x);
        const std::int32_t s = argShift[k];
        const float rowShift = at(shifts.rowShift, s);
        const float colShift = at(shifts.colShift, s);
        if (std::floor(rowShift * sF) != 0.0f || std::floor(colShift * sF) != 0.0f ||
            argTemplate[k] != t) {
          continue;
        }
        Max2Detection d;
        d.row = floorToInt(static_cast<float>(static_cast<double>(y * subsample) +
                                              static_cast<double>(rowShift) * size));
        d.col = floorToInt(static_cast<float>(static_cast<double>(x * subsample) +
                                              static_cast<double>(colShift) * size));
        d.templ = t;
        d.score = truncatedScore(max2[k]);
        detections.push_back(d);
      }
    }
  }
}

}  // namespace

BestMatchResult findBestMatches(const ConstMapSet& sum2Maps, std::int32_t sum2Height,
                                std::int32_t sum2Width,
                                const std::vector<NeighbourList>& neighbourTemplates,
                                const RelativeShifts& shifts, const std::int32_t* sizeTemplates,
                                std::int32_t subsample, std::vector<Max2Detection>& detections,
                                const RunSettings& run) {
  // Phase 1 writes every anchor's maximum, and its winner either on the
  // worker or, for a run's leading anchors, when the runs are settled.
  BestMatchResult result = makeResult(static_cast<std::int32_t>(sum2Maps.size()), sum2Height,
                                      sum2Width, subsample, kUnset);
  // No anchor: empty maps and no detection, whatever the shifts.
  if (result.max2Height == 0 || result.max2Width == 0) {
    detections.clear();
    return result;
  }
  windowedMaximum(sum2Maps, sum2Height, sum2Width, shifts, sizeTemplates, subsample, result, run);
  mergeAndDetect(neighbourTemplates, shifts, sizeTemplates, subsample, result, detections);
  return result;
}

BestMatchResult findBestMatchesReference(const ConstMapSet& sum2Maps, std::int32_t sum2Height,
                                         std::int32_t sum2Width,
                                         const std::vector<NeighbourList>& neighbourTemplates,
                                         const RelativeShifts& shifts,
                                         const std::int32_t* sizeTemplates, std::int32_t subsample,
                                         std::vector<Max2Detection>& detections) {
  BestMatchResult result =
      makeResult(static_cast<std::int32_t>(sum2Maps.size()), sum2Height, sum2Width, subsample);
  windowedMaximumReference(sum2Maps, sum2Height, sum2Width, shifts, sizeTemplates, subsample,
                           result);
  mergeAndDetect(neighbourTemplates, shifts, sizeTemplates, subsample, result, detections);
  return result;
}

}  // namespace vx::max2
