// Kernel of the module vx_ValueBins (namespace vx::bins).
//
// Saturation of response maps and the histogram of their interiors.
//
// saturateMaps replaces every element r of every map by S * tanh(r / S),
// formed as ((2 / (exp((r * -2) / S) + 1)) - 1) * S in double.
// accumulateHistogram then counts the interior values of all maps into
// bins of width w and turns the histogram into a density: every bin is
// divided by (number counted) * w. The frame left out is `border` wide at
// the low end and border + 1 at the high end (rows border .. mapHeight -
// border - 2, likewise columns). Both change the caller's data in place.
#pragma once

#include <cstdint>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::bins {

// Requires every map to hold at least mapHeight * mapWidth elements, laid
// out mapHeight rows by mapWidth columns. Maps may share data: shared data
// is saturated once per map.
void saturateMaps(const MapSet& maps, std::int32_t mapHeight, std::int32_t mapWidth,
                  float saturation, const RunSettings& run);

// The bin of one value v: floor(v / w) in single, values at or above the
// last bin (and NaN) in the last bin, negative ones in bin 0.
std::int32_t binOf(float v, float binWidth, std::int32_t numBins);

// Requires numBins >= 1, `histogram` holding at least numBins values,
// border >= 0 and the maps as above. Adds to what the histogram holds, then
// divides all numBins bins; with nothing counted (an empty interior or no
// maps) every bin is divided by zero. Shared map data is counted once per map.
void accumulateHistogram(const MapSet& maps, std::int32_t mapHeight, std::int32_t mapWidth,
                         std::int32_t border, float binWidth, std::int32_t numBins,
                         float* histogram, const RunSettings& run);

}  // namespace vx::bins
