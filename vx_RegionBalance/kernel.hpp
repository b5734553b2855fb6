// Kernel of the module vx_RegionBalance (namespace vx::balance).
//
// Local normalisation: every map divided by the local mean of all maps.
//
// At each interior position the local mean is the mean of all maps over a
// window of 2 * halfRows + 1 rows by 2 * halfCols + 1 columns centred there;
// the interior is where that window stays clear of a band of `margin`
// pixels along every edge. Positions outside the interior take the mean of
// the nearest interior position. Every element becomes
//   m(r, q) / max(localMean(r, q), floorRatio * maxMean)
// with maxMean the largest interior local mean. The maps are changed in
// place; when the interior is empty none is changed.
#pragma once

#include <cstdint>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::balance {

// Requires: 1 <= numMaps <= maps.size(); every map of the first numMaps
// holds at least mapHeight * mapWidth elements, laid out mapHeight rows by
// mapWidth columns; mapHeight, mapWidth, margin, halfRows, halfCols >= 0.
// With margin 0 the integral values at row or column -1 are taken as 0, so
// every window sum stays the sum of its own window. Maps may share data:
// shared data enters the sums once per map and is divided once per map.
void divideByLocalMean(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                       std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                       std::int32_t halfCols, double floorRatio, const RunSettings& run);

// The working memory divideByLocalMean holds, in bytes: none when the
// interior is empty, as the maps are then left alone; otherwise the sum map,
// the integral map with its leading row and column of zeros, and the largest
// mean of each interior column.
double workingBytes(std::int32_t mapHeight, std::int32_t mapWidth, std::int32_t margin,
                    std::int32_t halfRows, std::int32_t halfCols);

// The same result, position by position in the written order with a plain
// integral map: the reference of the form above.
void divideByLocalMeanReference(const MapSet& maps, std::int32_t numMaps, std::int32_t mapHeight,
                                std::int32_t mapWidth, std::int32_t margin, std::int32_t halfRows,
                                std::int32_t halfCols, double floorRatio);

}  // namespace vx::balance
