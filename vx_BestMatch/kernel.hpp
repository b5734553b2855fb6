// Kernel of the module vx_BestMatch (namespace vx::max2).
//
// Best match (MAX2): the largest SUM2 value within a window of relative
// shifts and over neighbouring templates, and the anchors where a template
// wins with its own value at the anchor itself.
//
// Anchor (y, x), 0-based, stands for SUM2 cell (y * subsample, x * subsample).
// Shifts are in units of template size: shift s moves template t's anchor by
// rowShift[s] * size[t] rows and colShift[s] * size[t] columns.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::max2 {

// The MAX2 value of an anchor that no shift improved: exact in single.
inline constexpr float kNoMatch = -1e10f;

// shiftCount = shiftsPerAxis^2 shifts; shift a * shiftsPerAxis + b has
// rowShift = axis[b] and colShift = axis[a] (row shift varies fastest).
struct RelativeShifts {
  float shiftStep = 0.0f;
  std::int32_t shiftsPerAxis = 0;
  std::vector<float> rowShift;
  std::vector<float> colShift;
  std::int32_t shiftCount() const { return static_cast<std::int32_t>(rowShift.size()); }
};

// The axis values start, start + d, ... accumulated by single additions while
// they stay at most shiftRange; d = single(1 / sizeTemplate0). Requires
// sizeTemplate0 >= 1 and an axis no longer than countAxisShifts allows.
RelativeShifts buildRelativeShifts(float shiftRange, std::int32_t sizeTemplate0);

// The number of axis values buildRelativeShifts would make, counted by the
// same accumulation but never beyond `limit` + 1: lets a caller refuse a
// table too large to build before building it.
std::int64_t countAxisShifts(float shiftRange, std::int32_t sizeTemplate0, std::int64_t limit);

// One template's neighbour list: `count` 0-based template indices.
struct NeighbourList {
  const std::int32_t* indices = nullptr;
  std::int32_t count = 0;
};

struct Max2Detection {
  std::int32_t row = 0;  // SUM2 cell, 0-based
  std::int32_t col = 0;
  std::int32_t templ = 0;  // 0-based template index
  std::int32_t score = 0;  // MAX2 value truncated toward zero, saturated to 32 bits
};

struct BestMatchResult {
  std::int32_t max2Height = 0;
  std::int32_t max2Width = 0;
  std::vector<FloatBuffer> max2Maps;   // one per template
  std::vector<IntBuffer> argShift;     // winning shift index
  std::vector<IntBuffer> argTemplate;  // winning template index
};

// The three phases. `detections` is emptied before the detection phase
// appends to it, so it holds this call's detections only.
//
// Requires: sum2Maps.size() == neighbourTemplates.size() == nT, every map
// sum2Height x sum2Width, sizeTemplates with at least nT entries, every
// neighbour index in [0, nT), subsample >= 1.
BestMatchResult findBestMatches(const ConstMapSet& sum2Maps, std::int32_t sum2Height,
                                std::int32_t sum2Width,
                                const std::vector<NeighbourList>& neighbourTemplates,
                                const RelativeShifts& shifts, const std::int32_t* sizeTemplates,
                                std::int32_t subsample, std::vector<Max2Detection>& detections,
                                const RunSettings& run);

// The same result with phase 1 made shift by shift in table order, each
// shift's cell formed and bound-tested at every anchor: the plain form of the
// windowed maximum, kept as the reference of the fast one (which forms each
// axis's cells once per template and skips a whole column of shifts outside).
BestMatchResult findBestMatchesReference(const ConstMapSet& sum2Maps, std::int32_t sum2Height,
                                         std::int32_t sum2Width,
                                         const std::vector<NeighbourList>& neighbourTemplates,
                                         const RelativeShifts& shifts,
                                         const std::int32_t* sizeTemplates, std::int32_t subsample,
                                         std::vector<Max2Detection>& detections);

// A MAX2 value as a detection score: truncated toward zero; values beyond the
// signed 32-bit range (the -1e10 of an anchor no shift reached, or a SUM2 value
// of that size) saturate to the nearest end of the range.
std::int32_t truncatedScore(float max2Value);

}  // namespace vx::max2
