#include "vx_MatchScore/kernel.hpp"

#include <cmath>

#include "vx/edition.hpp"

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

ScoreResult makeResult(std::int32_t max1Height, std::int32_t max1Width, std::size_t count,
                       std::int32_t subsample) {
  ScoreResult result;
  result.sum2Height = subsampledExtent(max1Height, subsample);
  result.sum2Width = subsampledExtent(max1Width, subsample);
  result.sum2Maps.assign(count, FloatBuffer(result.sum2Height, result.sum2Width));
  return result;
}

}  // namespace

std::optional<std::int64_t> mapIndexOf(const TemplateElement& element, std::int32_t numOrient) {
  const auto iOri = truncatedIndex(element.orientation);
  const auto iScale = truncatedIndex(element.scale);
  if (!iOri || !iScale) return std::nullopt;
  return std::int64_t{*iOri} + std::int64_t{*iScale} * numOrient;
}

ScoreResult scoreTemplates(const ConstMapSet& max1Maps, std::int32_t numOrient,
                           std::int32_t max1Height, std::int32_t max1Width,
                           const std::vector<Template>& templates, std::int32_t subsample,
                           float elementOffset) {
  // The same sums in the same order as the reference; what changes is that
  // an element's MAX1 row at every anchor row is found once per element
  // instead of once per anchor, and the anchors where it lies outside are
  // known before the column loop.
  ScoreResult result = makeResult(max1Height, max1Width, templates.size(), subsample);
  const std::int32_t sum2Height = result.sum2Height;
  const std::int32_t sum2Width = result.sum2Width;
  std::vector<std::int32_t> rowOf(static_cast<std::size_t>(sum2Height));  // -1: outside

  for (std::size_t t = 0; t < templates.size(); ++t) {
    FloatMap sum2 = result.sum2Maps[t].view();
    for (const TemplateElement& element : templates[t]) {
      const std::int32_t iOri = *truncatedIndex(element.orientation);
      const std::int32_t iScale = *truncatedIndex(element.scale);
      const ConstFloatMap& max1 = max1Maps[static_cast<std::size_t>(iOri + iScale * numOrient)];
      const float lambda = element.lambda;
      const float logZ = element.logZ;
      const Intermediate penalty = static_cast<Intermediate>(lambda) * static_cast<Intermediate>(10) +
                                   static_cast<Intermediate>(logZ);
      for (std::int32_t l = 0; l < sum2Height; ++l) {
        const Intermediate rowPosition = cellPosition(l, subsample, element.row);
        rowOf[static_cast<std::size_t>(l)] =
            insideAfterTruncation(rowPosition, max1Height) ? static_cast<std::int32_t>(rowPosition) : -1;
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
          const std::int32_t iRow = rowOf[static_cast<std::size_t>(l)];
          if (iRow < 0) {
            s[l] = static_cast<float>(static_cast<Intermediate>(s[l]) - penalty);
            continue;
          }
          const float m1 = column[iRow];
          const Intermediate term = static_cast<Intermediate>(m1) * static_cast<Intermediate>(lambda) -
                                    static_cast<Intermediate>(logZ) -
                                    static_cast<Intermediate>(elementOffset);
          s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
          if (m1 > kGuardLimit) {
            result.guard = GuardReport{s[l], iOri, iScale, iRow, iCol, lambda, logZ, m1};
            result.sum2Maps.clear();
            return result;
          }
        }
      }
    }
  }
  return result;
}

ScoreResult scoreTemplatesReference(const ConstMapSet& max1Maps, std::int32_t numOrient,
                           std::int32_t max1Height, std::int32_t max1Width,
                           const std::vector<Template>& templates, std::int32_t subsample,
                           float elementOffset) {
  ScoreResult result = makeResult(max1Height, max1Width, templates.size(), subsample);
  const std::int32_t sum2Height = result.sum2Height;
  const std::int32_t sum2Width = result.sum2Width;

  for (std::size_t t = 0; t < templates.size(); ++t) {
    FloatMap sum2 = result.sum2Maps[t].view();
    for (const TemplateElement& element : templates[t]) {
      const std::int32_t iOri = *truncatedIndex(element.orientation);
      const std::int32_t iScale = *truncatedIndex(element.scale);
      const ConstFloatMap& max1 = max1Maps[static_cast<std::size_t>(iOri + iScale * numOrient)];
      const float lambda = element.lambda;
      const float logZ = element.logZ;
      // Outside the maps the element costs lambda * 10 + logZ.
      const Intermediate penalty = static_cast<Intermediate>(lambda) * static_cast<Intermediate>(10) +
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
          const Intermediate term = static_cast<Intermediate>(m1) * static_cast<Intermediate>(lambda) -
                                    static_cast<Intermediate>(logZ) -
                                    static_cast<Intermediate>(elementOffset);
          s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
          if (m1 > kGuardLimit) {
            result.guard = GuardReport{s[l], iOri, iScale, iRow, iCol, lambda, logZ, m1};
            result.sum2Maps.clear();
            return result;
          }
        }
      }
    }
  }
  return result;
}

}  // namespace vx::score
