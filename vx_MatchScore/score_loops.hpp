// The hot loop of scoring, built once for each instruction set (see
// vx_add_module's LOOPS); the kernel picks one set per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/edition.hpp"

namespace vx::score {

// One element placed over a strip of anchors: the anchor rows [rowLow,
// rowHigh) whose MAX1 row lies inside, that row for each anchor row
// (rowOf), and the MAX1 column for each anchor column of the strip
// (colOf, -1 outside). When the inside rows run on one by one from
// firstRow, `consecutive` says so and rowOf is not read.
struct PlacedElement {
  const float* map = nullptr;
  std::int32_t mapHeight = 0;
  std::ptrdiff_t mapValues = 0;  // the map's height times its width
  const std::int32_t* rowOf = nullptr;
  const std::int32_t* colOf = nullptr;
  std::int32_t rowLow = 0;
  std::int32_t rowHigh = 0;
  std::int32_t firstRow = 0;
  bool consecutive = false;
  float lambda = 0.0f;
  float logZ = 0.0f;
  float elementOffset = 0.0f;
  Intermediate penalty = 0;
};

// The most elements addElements takes at once.
inline constexpr std::int32_t kElementsTogether = 4;

// Adds the terms of `count` elements (1 to kElementsTogether, in template
// order) to SUM2 columns [0, columns) of a strip whose columns are
// sum2Height apart; colOf is indexed from the strip's start. Every value
// gets the elements one after another, as element-by-element passes would.
// anyAbove says whether any of `count` values is above `limit`.
#define VX_DECLARE_SCORE_LOOPS(set)                                              \
  namespace set {                                                                \
  void addElements(const PlacedElement* group, std::int32_t count, float* strip, \
                   std::int32_t sum2Height, std::int32_t columns);               \
  bool anyAbove(const float* values, std::ptrdiff_t count, float limit);         \
  }
VX_DECLARE_SCORE_LOOPS(baseline)
VX_DECLARE_SCORE_LOOPS(avx2)
#undef VX_DECLARE_SCORE_LOOPS

}  // namespace vx::score
