#include "vx_MatchScore/kernel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "vx/edition.hpp"
#include "vx/parallel.hpp"
#include "vx_MatchScore/score_loops.hpp"

namespace vx::score {
namespace {

std::optional<std::int32_t> truncatedIndex(float value) {
  const double t = std::trunc(static_cast<double>(value));
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(t);
}

// The anchor's grid position plus the element's offset. The default edition
// rounds the sum to single; the 32-bit edition keeps it wide.
Intermediate cellPosition(std::int32_t anchor, std::int32_t subsample, float offset) {
  const float grid = static_cast<float>(anchor * subsample);
  return static_cast<Intermediate>(grid) + static_cast<Intermediate>(offset);
}

// trunc(position) lies in [0, size) exactly when position lies in (-1, size);
// a NaN lies nowhere.
bool insideAfterTruncation(Intermediate position, std::int32_t size) {
  return position > static_cast<Intermediate>(-1) && position < static_cast<Intermediate>(size);
}

// The result's maps in one block, zero-filled or, for a scoring that writes
// every value, unset (first touched by the scoring's threads).
ScoreResult makeResult(std::int32_t max1Height, std::int32_t max1Width, std::size_t count,
                       std::int32_t subsample, bool zeroFilled) {
  ScoreResult result;
  result.sum2Height = subsampledExtent(max1Height, subsample);
  result.sum2Width = subsampledExtent(max1Width, subsample);
  result.sum2Maps =
      MapBlock<float>(static_cast<std::int32_t>(count), result.sum2Height, result.sum2Width);
  if (zeroFilled) {
    for (std::size_t m = 0; m < count; ++m) {
      const FloatMap map = result.sum2Maps[m];
      std::fill(map.data(), map.data() + map.count(), 0.0f);
    }
  }
  return result;
}

}  // namespace

std::optional<std::int64_t> mapIndexOf(const TemplateElement& element, std::int32_t numOrient) {
  const auto iOri = truncatedIndex(element.orientation);
  const auto iScale = truncatedIndex(element.scale);
  if (!iOri || !iScale) return std::nullopt;
  return std::int64_t{*iOri} + std::int64_t{*iScale} * numOrient;
}

namespace {

// The whole call on the calling thread, stopping at the first inside MAX1
// value above the guard. The same sums in the same order as the reference;
// what changes is that an element's MAX1 row at every anchor row is found
// once per element instead of once per anchor, and the anchors where it
// lies outside are known before the column loop.
std::optional<GuardReport> scoreWatchingTheGuard(const ConstMapSet& max1Maps,
                                                 std::int32_t numOrient, std::int32_t max1Height,
                                                 std::int32_t max1Width,
                                                 const std::vector<Template>& templates,
                                                 std::int32_t subsample, float elementOffset,
                                                 const MapSet& sum2Maps) {
  const std::int32_t sum2Height = subsampledExtent(max1Height, subsample);
  const std::int32_t sum2Width = subsampledExtent(max1Width, subsample);
  // No anchor: every map is empty and no element reads a MAX1 value.
  if (sum2Height == 0 || sum2Width == 0) return std::nullopt;
  for (const FloatMap& sum2 : sum2Maps) std::fill(sum2.data(), sum2.data() + sum2.count(), 0.0f);
  std::vector<std::int32_t> rowOf(static_cast<std::size_t>(sum2Height));  // -1: outside

  for (std::size_t t = 0; t < templates.size(); ++t) {
    const FloatMap& sum2 = sum2Maps[t];
    for (const TemplateElement& element : templates[t]) {
      const std::int32_t iOri = *truncatedIndex(element.orientation);
      const std::int32_t iScale = *truncatedIndex(element.scale);
      const ConstFloatMap& max1 = vx::at(max1Maps, *mapIndexOf(element, numOrient));
      const float lambda = element.lambda;
      const float logZ = element.logZ;
      const Intermediate penalty =
          static_cast<Intermediate>(lambda) * static_cast<Intermediate>(10) +
          static_cast<Intermediate>(logZ);
      for (std::int32_t l = 0; l < sum2Height; ++l) {
        const Intermediate rowPosition = cellPosition(l, subsample, element.row);
        vx::at(rowOf, l) = insideAfterTruncation(rowPosition, max1Height)
                               ? static_cast<std::int32_t>(rowPosition)
                               : -1;
      }
      for (std::int32_t k = 0; k < sum2Width; ++k) {
        const Intermediate colPosition = cellPosition(k, subsample, element.col);
        float* s = sum2.data() + sum2.index(0, k);
        if (!insideAfterTruncation(colPosition, max1Width)) {
          for (std::int32_t l = 0; l < sum2Height; ++l) {
            s[l] = static_cast<float>(static_cast<Intermediate>(s[l]) - penalty);
          }
          continue;
        }
        const std::int32_t iCol = static_cast<std::int32_t>(colPosition);
        const float* column = max1.data() + max1.index(0, iCol);
        for (std::int32_t l = 0; l < sum2Height; ++l) {
          const std::int32_t iRow = vx::at(rowOf, l);
          if (iRow < 0) {
            s[l] = static_cast<float>(static_cast<Intermediate>(s[l]) - penalty);
            continue;
          }
          const float m1 = column[iRow];
          const Intermediate term =
              static_cast<Intermediate>(m1) * static_cast<Intermediate>(lambda) -
              static_cast<Intermediate>(logZ) - static_cast<Intermediate>(elementOffset);
          s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
          if (m1 > kGuardLimit)
            return GuardReport{s[l], iOri, iScale, iRow, iCol, lambda, logZ, m1};
        }
      }
    }
  }
  return std::nullopt;
}

// Below this many element-anchor updates a thread costs more than it saves.
constexpr double kLeastUpdatesPerThread = 1 << 15;

// Below this many MAX1 values a thread of the guard's scan costs more than
// it saves.
constexpr double kLeastScannedPerThread = 1 << 18;

// Whether any MAX1 map an element reads holds a value above the guard; when
// none does, the guard cannot fire and the sums need no check. The maps are
// scanned by threads, each map by one of them.
bool guardCanFire(const ConstMapSet& max1Maps, std::int32_t numOrient,
                  const std::vector<Template>& templates, const RunSettings& run) {
  std::vector<char> used(max1Maps.size(), 0);
  for (const Template& t : templates) {
    for (const TemplateElement& element : t) {
      vx::at(used, *mapIndexOf(element, numOrient)) = 1;
    }
  }
  std::vector<const ConstFloatMap*> scanned;
  double values = 0;
  for (std::size_t m = 0; m < max1Maps.size(); ++m) {
    if (!used[m]) continue;
    scanned.push_back(&max1Maps[m]);
    values += static_cast<double>(max1Maps[m].count());
  }
  const auto anyAbove = run.avx2() ? &avx2::anyAbove : &baseline::anyAbove;
  std::atomic<bool> above{false};
  parallelFor(static_cast<std::ptrdiff_t>(scanned.size()), 1,
              threadsFor(run, values, kLeastScannedPerThread),
              [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                for (std::ptrdiff_t m = begin; m < end && !above.load(std::memory_order_relaxed);
                     ++m) {
                  const ConstFloatMap& map = *vx::at(scanned, m);
                  if (anyAbove(map.data(), map.count(), kGuardLimit)) above = true;
                }
              });
  return above;
}

// A template's placed elements, placed by the first item that needs them;
// the other items of the template wait for that under the lock.
struct PlacedTemplate {
  std::mutex placing;
  bool placed = false;
  std::vector<PlacedElement> elements;
};

// Places one element's rows: the anchor rows whose MAX1 row lies inside,
// the same for every strip of anchor columns. rowOf holds sum2Height rows.
PlacedElement placeRows(const TemplateElement& element, const ConstMapSet& max1Maps,
                        std::int32_t numOrient, std::int32_t max1Height, std::int32_t subsample,
                        float elementOffset, std::int32_t sum2Height, std::int32_t* rowOf) {
  PlacedElement placed;
  const ConstFloatMap& max1 = vx::at(max1Maps, *mapIndexOf(element, numOrient));
  placed.map = max1.data();
  placed.mapHeight = max1Height;
  placed.mapValues = max1.count();
  placed.lambda = element.lambda;
  placed.logZ = element.logZ;
  placed.elementOffset = elementOffset;
  placed.penalty = static_cast<Intermediate>(element.lambda) * static_cast<Intermediate>(10) +
                   static_cast<Intermediate>(element.logZ);
  // The positions grow with the anchor, so the inside anchor rows are one run.
  placed.rowLow = sum2Height;
  placed.rowHigh = sum2Height;
  placed.consecutive = true;
  for (std::int32_t l = 0; l < sum2Height; ++l) {
    const Intermediate position = cellPosition(l, subsample, element.row);
    const bool inside = insideAfterTruncation(position, max1Height);
    rowOf[l] = inside ? static_cast<std::int32_t>(position) : -1;
    if (!inside) {
      if (placed.rowLow < sum2Height && placed.rowHigh == sum2Height) placed.rowHigh = l;
      continue;
    }
    if (placed.rowLow == sum2Height) {
      placed.rowLow = l;
      placed.firstRow = rowOf[l];
    }
    placed.consecutive = placed.consecutive && rowOf[l] == placed.firstRow + (l - placed.rowLow);
  }
  placed.rowOf = rowOf;
  return placed;
}

// Places a row-placed element over anchor columns [kBegin, kBegin + columns).
void placeColumns(PlacedElement& placed, const TemplateElement& element, std::int32_t max1Width,
                  std::int32_t subsample, std::int32_t kBegin, std::int32_t columns,
                  std::int32_t* colOf) {
  for (std::int32_t k = 0; k < columns; ++k) {
    const Intermediate position = cellPosition(kBegin + k, subsample, element.col);
    colOf[k] =
        insideAfterTruncation(position, max1Width) ? static_cast<std::int32_t>(position) : -1;
  }
  placed.colOf = colOf;
}

}  // namespace

std::optional<GuardReport> scoreTemplatesInto(const ConstMapSet& max1Maps, std::int32_t numOrient,
                                              std::int32_t max1Height, std::int32_t max1Width,
                                              const std::vector<Template>& templates,
                                              std::int32_t subsample, float elementOffset,
                                              const MapSet& sum2Maps, const RunSettings& run) {
  // The guard is decided once up front: only when a map that is read holds a
  // value above it does the call run with the check inside its loops.
  if (guardCanFire(max1Maps, numOrient, templates, run)) {
    return scoreWatchingTheGuard(max1Maps, numOrient, max1Height, max1Width, templates, subsample,
                                 elementOffset, sum2Maps);
  }
  const std::int32_t sum2Height = subsampledExtent(max1Height, subsample);
  const std::int32_t sum2Width = subsampledExtent(max1Width, subsample);
  if (sum2Height <= 0 || sum2Width <= 0 || templates.empty()) return std::nullopt;

  // Templates and strips of anchor columns are independent: each goes to a
  // worker, which applies the template's elements in order to its strip.
  const auto addElements = run.avx2() ? &avx2::addElements : &baseline::addElements;
  const auto numTemplates = static_cast<std::ptrdiff_t>(templates.size());
  double updates = 0;
  for (const Template& t : templates) updates += static_cast<double>(t.size());
  updates *= static_cast<double>(sum2Height) * sum2Width;
  const int threads = threadsFor(run, updates, kLeastUpdatesPerThread);
  std::int32_t stripWidth =
      std::max<std::int32_t>(4, std::min<std::int32_t>(64, 16384 / sum2Height));
  // With threads, strips narrow (to 8 columns at the least) until there are
  // about four items per thread, so that the threads end close together.
  while (threads > 1 && stripWidth > 8 &&
         numTemplates * ((sum2Width + stripWidth - 1) / stripWidth) < 4 * std::ptrdiff_t{threads}) {
    stripWidth /= 2;
  }
  const std::int32_t strips = (sum2Width + stripWidth - 1) / stripWidth;

  // Every element's rows are placed once per call: they are the same for
  // every strip. An element whose MAX1 rows skip has its row table made
  // again where it is used, so that one table per thread is held. Strip by
  // strip, every template in turn: the templates of one strip read the same
  // stretch of the MAX1 maps, which stays in cache for them. One parallel
  // run does both, so the call starts its threads once. Each strip starts
  // from zeros set by the thread that scores it, so the maps need not come
  // zero-filled and each page is first touched by the thread that writes it.
  std::vector<PlacedTemplate> placedTemplates(templates.size());
  parallelFor(numTemplates * strips, 1, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    // The row table of one element, the column tables of one group.
    std::vector<std::int32_t> rowOf(static_cast<std::size_t>(sum2Height));
    std::vector<std::int32_t> colOf(static_cast<std::size_t>(stripWidth) * kElementsTogether);
    PlacedElement group[kElementsTogether];
    for (std::ptrdiff_t item = begin; item < end; ++item) {
      const std::ptrdiff_t t = item % numTemplates;
      const auto kBegin = static_cast<std::int32_t>(item / numTemplates) * stripWidth;
      const std::int32_t columns = std::min(stripWidth, sum2Width - kBegin);
      float* strip = at(sum2Maps, t).data() + static_cast<std::ptrdiff_t>(kBegin) * sum2Height;
      std::fill(strip, strip + static_cast<std::ptrdiff_t>(columns) * sum2Height, 0.0f);
      const std::vector<TemplateElement>& elements = at(templates, t);
      if (elements.empty()) continue;
      PlacedTemplate& placedTemplate = at(placedTemplates, t);
      {
        std::lock_guard<std::mutex> lock(placedTemplate.placing);
        if (!placedTemplate.placed) {
          std::vector<PlacedElement> list;
          list.reserve(elements.size());
          for (const TemplateElement& element : elements) {
            list.push_back(placeRows(element, max1Maps, numOrient, max1Height, subsample,
                                     elementOffset, sum2Height, rowOf.data()));
          }
          placedTemplate.elements = std::move(list);
          placedTemplate.placed = true;
        }
      }
      const auto numElements = static_cast<std::int32_t>(elements.size());
      for (std::int32_t first = 0; first < numElements; first += kElementsTogether) {
        const std::int32_t count = std::min(kElementsTogether, numElements - first);
        bool consecutive = true;
        for (std::int32_t j = 0; j < count; ++j) {
          PlacedElement& placed = group[j];
          placed = vx::at(placedTemplate.elements, first + j);
          consecutive = consecutive && placed.consecutive;
          placeColumns(placed, vx::at(elements, first + j), max1Width, subsample, kBegin, columns,
                       colOf.data() + static_cast<std::ptrdiff_t>(j) * stripWidth);
        }
        if (consecutive) {
          addElements(group, count, strip, sum2Height, columns);
          continue;
        }
        // A group with skipping rows goes element by element, in order, each
        // skipping element's row table made again just before its pass.
        for (std::int32_t j = 0; j < count; ++j) {
          PlacedElement& placed = group[j];
          if (!placed.consecutive) {
            const std::int32_t* columnTable = placed.colOf;
            placed = placeRows(vx::at(elements, first + j), max1Maps, numOrient, max1Height,
                               subsample, elementOffset, sum2Height, rowOf.data());
            placed.colOf = columnTable;
          }
          addElements(&placed, 1, strip, sum2Height, columns);
        }
      }
    }
  });
  return std::nullopt;
}

double placedTemplateBytes(double numTemplates, double numElements) {
  return numTemplates * sizeof(PlacedTemplate) + numElements * sizeof(PlacedElement);
}

ScoreResult scoreTemplates(const ConstMapSet& max1Maps, std::int32_t numOrient,
                           std::int32_t max1Height, std::int32_t max1Width,
                           const std::vector<Template>& templates, std::int32_t subsample,
                           float elementOffset, const RunSettings& run) {
  ScoreResult result = makeResult(max1Height, max1Width, templates.size(), subsample, false);
  MapSet maps;
  for (std::size_t m = 0; m < result.sum2Maps.size(); ++m) maps.push_back(result.sum2Maps[m]);
  result.guard = scoreTemplatesInto(max1Maps, numOrient, max1Height, max1Width, templates,
                                    subsample, elementOffset, maps, run);
  if (result.guard) result.sum2Maps = MapBlock<float>();
  return result;
}

ScoreResult scoreTemplatesReference(const ConstMapSet& max1Maps, std::int32_t numOrient,
                                    std::int32_t max1Height, std::int32_t max1Width,
                                    const std::vector<Template>& templates, std::int32_t subsample,
                                    float elementOffset) {
  ScoreResult result = makeResult(max1Height, max1Width, templates.size(), subsample, true);
  const std::int32_t sum2Height = result.sum2Height;
  const std::int32_t sum2Width = result.sum2Width;

  for (std::size_t t = 0; t < templates.size(); ++t) {
    const FloatMap sum2 = result.sum2Maps[t];
    for (const TemplateElement& element : templates[t]) {
      const std::int32_t iOri = *truncatedIndex(element.orientation);
      const std::int32_t iScale = *truncatedIndex(element.scale);
      const ConstFloatMap& max1 = vx::at(max1Maps, *mapIndexOf(element, numOrient));
      const float lambda = element.lambda;
      const float logZ = element.logZ;
      // Outside the maps the element costs lambda * 10 + logZ.
      const Intermediate penalty =
          static_cast<Intermediate>(lambda) * static_cast<Intermediate>(10) +
          static_cast<Intermediate>(logZ);
      for (std::int32_t k = 0; k < sum2Width; ++k) {
        const Intermediate colPosition = cellPosition(k, subsample, element.col);
        const bool colInside = insideAfterTruncation(colPosition, max1Width);
        const std::int32_t iCol = colInside ? static_cast<std::int32_t>(colPosition) : 0;
        float* s = sum2.data() + sum2.index(0, k);
        for (std::int32_t l = 0; l < sum2Height; ++l) {
          const Intermediate rowPosition = cellPosition(l, subsample, element.row);
          if (!colInside || !insideAfterTruncation(rowPosition, max1Height)) {
            s[l] = static_cast<float>(static_cast<Intermediate>(s[l]) - penalty);
            continue;
          }
          const std::int32_t iRow = static_cast<std::int32_t>(rowPosition);
          const float m1 = max1(iRow, iCol);
          const Intermediate term =
              static_cast<Intermediate>(m1) * static_cast<Intermediate>(lambda) -
              static_cast<Intermediate>(logZ) - static_cast<Intermediate>(elementOffset);
          s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
          if (m1 > kGuardLimit) {
            result.guard = GuardReport{s[l], iOri, iScale, iRow, iCol, lambda, logZ, m1};
            result.sum2Maps = MapBlock<float>();
            return result;
          }
        }
      }
    }
  }
  return result;
}

}  // namespace vx::score
