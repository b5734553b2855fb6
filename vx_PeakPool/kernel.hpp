// Kernel of the module vx_PeakPool (namespace vx::pool).
//
// Local maximum pooling: SUM1 maps to MAX1 maps, trace maps and shift tables.
//
// MAX1 position (i, j), 0-based, stands for SUM1 pixel (i * subsample,
// j * subsample). Maps are ordered orientation fastest: the map of
// orientation o and scale s has index o + s * numOrient.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vx/map_block.hpp"
#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::pool {

// The local shifts of one orientation: entry k reads SUM1 map shiftOri[k]
// (same scale) shiftRow[k] rows and shiftCol[k] columns away.
struct ShiftTable {
  std::vector<std::int32_t> shiftRow;
  std::vector<std::int32_t> shiftCol;
  std::vector<std::int32_t> shiftOri;
};

struct PoolResult {
  std::int32_t max1Height = 0;
  std::int32_t max1Width = 0;
  MapBlock<float> max1Maps;          // numScale * numOrient maps
  MapBlock<std::int32_t> max1Trace;  // winning shift index per MAX1 position
  // One table per orientation, shared by every scale: map m uses table
  // m mod numOrient. None when no map is pooled.
  std::vector<ShiftTable> shiftTables;
};

// The orientation's angle constant: the single one unit in the last place
// below the single nearest pi.
inline constexpr float kAngleConstant = 0x1.921fb4p+1f;

// The angle iOri * pi / numOrient as the edition forms it.
float shiftAngle(std::int32_t iOri, std::int32_t numOrient);

// Requires numOrient >= 1, alongSpan >= 0 and 0 <= oriSpan <= numOrient.
ShiftTable buildShiftTable(std::int32_t iOri, std::int32_t numOrient, std::int32_t alongSpan,
                           std::int32_t oriSpan);

// One table per map, numScale * numOrient in map order: map m gets the
// table of orientation m mod numOrient.
std::vector<ShiftTable> mapShiftTables(std::int32_t numOrient, std::int32_t numScale,
                                       std::int32_t alongSpan, std::int32_t oriSpan);

// The tables of orientations 0 .. numOrient - 1, in order.
std::vector<ShiftTable> orientationShiftTables(std::int32_t numOrient, std::int32_t alongSpan,
                                               std::int32_t oriSpan);

// Requires every map of sum1Maps to be mapHeight x mapWidth, at least
// numScale * numOrient maps, subsample >= 1 and the shift-table conditions.
PoolResult poolMax1Maps(const ConstMapSet& sum1Maps, std::int32_t mapHeight, std::int32_t mapWidth,
                        std::int32_t numOrient, std::int32_t numScale, std::int32_t alongSpan,
                        std::int32_t oriSpan, std::int32_t subsample, const RunSettings& run);

// The pooling of poolMax1Maps into maps the caller provides (each
// max1Height x max1Width, every value written), with the shift tables of
// the numOrient orientations already built; with max1Trace empty, the MAX1
// maps alone (the same values, no trace kept). Uses up to run.threads
// threads and run's loops.
void poolMax1MapsInto(const ConstMapSet& sum1Maps, std::int32_t mapHeight, std::int32_t mapWidth,
                      std::int32_t numOrient, std::int32_t numScale,
                      const std::vector<ShiftTable>& shiftTables, std::int32_t subsample,
                      const MapSet& max1Maps, const IntMapSet& max1Trace, const RunSettings& run);

// Bytes the pooling holds besides its maps: the tables and, placed for the
// loops, one scale's shifts.
double poolingWorkingBytes(std::int32_t numOrient, std::int64_t numshift);

// The same result, position by position with a bound test per shift: the
// plain form of the pooling rule, kept as the reference of the fast form.
PoolResult poolMax1MapsReference(const ConstMapSet& sum1Maps, std::int32_t mapHeight,
                                 std::int32_t mapWidth, std::int32_t numOrient,
                                 std::int32_t numScale, std::int32_t alongSpan,
                                 std::int32_t oriSpan, std::int32_t subsample);

}  // namespace vx::pool
