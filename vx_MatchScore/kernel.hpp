// Kernel of the module vx_MatchScore (namespace vx::score).
//
// Template scoring: one SUM2 map per template over a grid of anchors.
//
// Anchor (l, k), 0-based, of a SUM2 map stands for MAX1 cell
// (l * subsample, k * subsample). An element's row and col are 0-based
// offsets in MAX1 cells from the anchor; it reads the MAX1 map of index
// trunc(orientation) + trunc(scale) * numOrient.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vx/map_block.hpp"
#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::score {

// The first inside element, in (element, anchor column, anchor row) order,
// whose MAX1 value exceeds the guard; the call stops there.
struct GuardReport {
  float s2value = 0.0f;  // the anchor's value just after this element's term
  std::int32_t iOri = 0;
  std::int32_t iScale = 0;
  std::int32_t iRow = 0;
  std::int32_t iCol = 0;
  float lambda = 0.0f;
  float logZ = 0.0f;
  float m1value = 0.0f;
};

inline constexpr float kGuardLimit = 10000.0f;

struct ScoreResult {
  std::int32_t sum2Height = 0;
  std::int32_t sum2Width = 0;
  MapBlock<float> sum2Maps;  // one per template; empty when the guard fired
  std::optional<GuardReport> guard;
};

// Requires numOrient >= 1, subsample >= 1, every map max1Height x max1Width
// and every element's map index inside max1Maps.
ScoreResult scoreTemplates(const ConstMapSet& max1Maps, std::int32_t numOrient,
                           std::int32_t max1Height, std::int32_t max1Width,
                           const std::vector<Template>& templates, std::int32_t subsample,
                           float elementOffset, const RunSettings& run);

// Bytes the scoring holds besides the elements and the sums: every element
// placed for the loops, per template.
double placedTemplateBytes(double numTemplates, double numElements);

// The scoring of scoreTemplates into maps the caller provides, one per
// template, each sum2Height x sum2Width; every value is written, whatever
// the maps held. Returns the guard's report when it fired (the maps then
// hold partial sums and are not a result).
// Uses up to run.threads threads and run's loops.
std::optional<GuardReport> scoreTemplatesInto(const ConstMapSet& max1Maps, std::int32_t numOrient,
                                              std::int32_t max1Height, std::int32_t max1Width,
                                              const std::vector<Template>& templates,
                                              std::int32_t subsample, float elementOffset,
                                              const MapSet& sum2Maps, const RunSettings& run);

// The same result, anchor by anchor with every position formed afresh: the
// plain form of the scoring rule, kept as the reference of the fast form.
ScoreResult scoreTemplatesReference(const ConstMapSet& max1Maps, std::int32_t numOrient,
                                    std::int32_t max1Height, std::int32_t max1Width,
                                    const std::vector<Template>& templates, std::int32_t subsample,
                                    float elementOffset);

// The map index an element reads, or nothing when its orientation or scale
// does not truncate to a 32-bit integer.
std::optional<std::int64_t> mapIndexOf(const TemplateElement& element, std::int32_t numOrient);

}  // namespace vx::score
