#include "vx_PeakPool/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "vx/edition.hpp"
#include "vx/parallel.hpp"
#include "vx_PeakPool/pool_loops.hpp"

namespace vx::pool {
namespace {

constexpr float kNoResponse = -1e10f;

// Quotients of 64-bit operands stay 64-bit: a row bound such as
// (mapHeight - 1 - shiftRow) / subsample + 1 can pass 2^31 - 1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// The grid positions [low, end) whose shifted pixel p * subsample + shift
// lies in [0, size), clipped to [0, extent); empty as [0, 0).
std::pair<std::int32_t, std::int32_t> insideRange(std::int32_t shift, std::int32_t size,
                                                  std::int32_t subsample, std::int32_t extent) {
  const std::int64_t low = std::max<std::int64_t>(0, ceilDiv(-std::int64_t{shift}, subsample));
  const std::int64_t end =
      std::min<std::int64_t>(extent, floorDiv(std::int64_t{size} - 1 - shift, subsample) + 1);
  if (low >= end) return {0, 0};
  return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(end)};
}

// Offsets are floor(x + 0.5) of the widened single cosine or sine times the
// signed distance, formed in double.
std::int32_t roundedOffset(float cosineOrSine, std::int32_t signedDistance) {
  const double x = static_cast<double>(cosineOrSine) * static_cast<double>(signedDistance) + 0.5;
  return static_cast<std::int32_t>(std::floor(x));
}

PoolResult makeResult(std::int32_t mapHeight, std::int32_t mapWidth, std::int32_t numOrient,
                      std::int32_t numScale, std::int32_t alongSpan, std::int32_t oriSpan,
                      std::int32_t subsample) {
  PoolResult result;
  result.max1Height = subsampledExtent(mapHeight, subsample);
  result.max1Width = subsampledExtent(mapWidth, subsample);
  const std::int32_t numMaps = numScale * numOrient;
  if (numMaps > 0) result.shiftTables = orientationShiftTables(numOrient, alongSpan, oriSpan);
  result.max1Maps = MapBlock<float>(numMaps, result.max1Height, result.max1Width);
  result.max1Trace = MapBlock<std::int32_t>(numMaps, result.max1Height, result.max1Width);
  return result;
}

}  // namespace

// Below this many shift-position updates a thread costs more than it saves.
constexpr double kLeastUpdatesPerThread = 1 << 15;

// Maps whose SUM1 columns lie a whole number of 4 kB apart: their loops
// stagger the shifts over neighbouring blocks (ColumnTarget::staggered).
constexpr std::int32_t kAliasingRows = 1024;

float shiftAngle(std::int32_t iOri, std::int32_t numOrient) {
  // Default edition: product and quotient each rounded to single. 32-bit
  // edition: both in double, rounded to single once.
  const Intermediate product =
      static_cast<Intermediate>(iOri) * static_cast<Intermediate>(kAngleConstant);
  const Intermediate quotient = product / static_cast<Intermediate>(numOrient);
  return static_cast<float>(quotient);
}

ShiftTable buildShiftTable(std::int32_t iOri, std::int32_t numOrient, std::int32_t alongSpan,
                           std::int32_t oriSpan) {
  const float theta = shiftAngle(iOri, numOrient);
  // The exact cosine and sine of the single angle, rounded to single.
  const float cosine = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float sine = static_cast<float>(std::sin(static_cast<double>(theta)));

  const std::int32_t perSlot = 2 * oriSpan + 1;
  const std::int32_t slots = 2 * alongSpan + 1;
  ShiftTable table;
  const auto numshift = static_cast<std::size_t>(perSlot) * static_cast<std::size_t>(slots);
  table.shiftRow.resize(numshift);
  table.shiftCol.resize(numshift);
  table.shiftOri.resize(numshift);

  std::size_t k = 0;
  for (std::int32_t slot = 0; slot < slots; ++slot) {
    // Slot 0 is distance 0; slot 2d - 1 is distance d backward, slot 2d forward.
    const std::int32_t distance = (slot + 1) / 2;
    const std::int32_t sign = slot % 2 == 1 ? -1 : 1;
    const std::int32_t rowOff = slot == 0 ? 0 : roundedOffset(cosine, sign * distance);
    const std::int32_t colOff = slot == 0 ? 0 : roundedOffset(sine, sign * distance);
    for (std::int32_t place = 0; place < perSlot; ++place, ++k) {
      const std::int32_t turn = (place + 1) / 2;
      const std::int32_t offset = place % 2 == 1 ? -turn : turn;
      std::int32_t ori = iOri + offset;
      if (ori < 0) {
        ori += numOrient;
      } else if (ori >= numOrient) {
        ori -= numOrient;
      }
      table.shiftRow[k] = rowOff;
      table.shiftCol[k] = colOff;
      table.shiftOri[k] = ori;
    }
  }
  return table;
}

std::vector<ShiftTable> orientationShiftTables(std::int32_t numOrient, std::int32_t alongSpan,
                                               std::int32_t oriSpan) {
  std::vector<ShiftTable> tables;
  tables.reserve(static_cast<std::size_t>(numOrient));
  for (std::int32_t o = 0; o < numOrient; ++o) {
    tables.push_back(buildShiftTable(o, numOrient, alongSpan, oriSpan));
  }
  return tables;
}

PoolResult poolMax1MapsReference(const ConstMapSet& sum1Maps, std::int32_t mapHeight,
                                 std::int32_t mapWidth, std::int32_t numOrient,
                                 std::int32_t numScale, std::int32_t alongSpan,
                                 std::int32_t oriSpan, std::int32_t subsample) {
  PoolResult result =
      makeResult(mapHeight, mapWidth, numOrient, numScale, alongSpan, oriSpan, subsample);
  for (std::int32_t iScale = 0; iScale < numScale; ++iScale) {
    for (std::int32_t iOri = 0; iOri < numOrient; ++iOri) {
      const std::int32_t m = iOri + iScale * numOrient;
      const ShiftTable& table = vx::at(result.shiftTables, iOri);
      const FloatMap max1 = result.max1Maps[static_cast<std::size_t>(m)];
      const IntMap trace = result.max1Trace[static_cast<std::size_t>(m)];
      for (std::int32_t j = 0; j < result.max1Width; ++j) {
        for (std::int32_t i = 0; i < result.max1Height; ++i) {
          float best = kNoResponse;
          std::int32_t bestIndex = 0;
          for (std::size_t k = 0; k < table.shiftRow.size(); ++k) {
            const std::int64_t r = std::int64_t{i} * subsample + table.shiftRow[k];
            const std::int64_t q = std::int64_t{j} * subsample + table.shiftCol[k];
            if (r < 0 || r >= mapHeight || q < 0 || q >= mapWidth) continue;
            const float v = vx::at(sum1Maps, table.shiftOri[k] + iScale * numOrient)(
                static_cast<std::int32_t>(r), static_cast<std::int32_t>(q));
            if (v > best) {
              best = v;
              bestIndex = static_cast<std::int32_t>(k);
            }
          }
          max1(i, j) = best;
          trace(i, j) = bestIndex;
        }
      }
    }
  }
  return result;
}

void poolMax1MapsInto(const ConstMapSet& sum1Maps, std::int32_t mapHeight, std::int32_t mapWidth,
                      std::int32_t numOrient, std::int32_t numScale,
                      const std::vector<ShiftTable>& shiftTables, std::int32_t subsample,
                      const MapSet& max1Maps, const IntMapSet& max1Trace, const RunSettings& run) {
  // Column by column, each column's shifts in table order with the same
  // strict comparison, so ties keep the lowest index and the result equals
  // the position-by-position rule. The positions whose shifted pixel lies
  // inside the map are found once per shift, so the inner loop runs down a
  // column with no bound tests. Columns are independent, so strips of them
  // go to worker threads; a column stays in cache while all its shifts pass.
  const std::int32_t max1Height = subsampledExtent(mapHeight, subsample);
  const std::int32_t max1Width = subsampledExtent(mapWidth, subsample);
  const std::int32_t numMaps = numScale * numOrient;
  if (numMaps <= 0 || max1Height <= 0 || max1Width <= 0) return;

  // Scale by scale, the orientations' tables placed once for that scale's
  // maps: the placed shifts never outnumber one scale's tables.
  const auto poolColumns = run.avx2() ? &avx2::poolColumns : &baseline::poolColumns;
  const std::int32_t stripWidth =
      std::max<std::int32_t>(1, std::min<std::int32_t>(64, 8192 / max1Height));
  const std::int32_t strips = (max1Width + stripWidth - 1) / stripWidth;
  std::vector<std::vector<PlacedShift>> placed(static_cast<std::size_t>(numOrient));
  // Shift-position updates of one scale, and the threads they are worth.
  const double updates =
      static_cast<double>(numOrient) * max1Height * max1Width *
      static_cast<double>(shiftTables.empty() ? 0 : shiftTables[0].shiftRow.size());
  const int threads = threadsFor(run, updates, kLeastUpdatesPerThread);
  for (std::int32_t iScale = 0; iScale < numScale; ++iScale) {
    const std::int32_t firstOfScale = iScale * numOrient;
    for (std::int32_t o = 0; o < numOrient; ++o) {
      const ShiftTable& table = vx::at(shiftTables, o);
      std::vector<PlacedShift>& shifts = vx::at(placed, o);
      shifts.resize(table.shiftRow.size());
      for (std::size_t k = 0; k < table.shiftRow.size(); ++k) {
        PlacedShift& shift = shifts[k];
        shift.rowOff = table.shiftRow[k];
        shift.colOff = table.shiftCol[k];
        std::tie(shift.iLow, shift.iEnd) =
            insideRange(shift.rowOff, mapHeight, subsample, max1Height);
        std::tie(shift.jLow, shift.jEnd) =
            insideRange(shift.colOff, mapWidth, subsample, max1Width);
        shift.source = vx::at(sum1Maps, table.shiftOri[k] + firstOfScale).data();
      }
    }
    parallelFor(std::ptrdiff_t{numOrient} * strips, 1, threads,
                [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                  for (std::ptrdiff_t item = begin; item < end; ++item) {
                    // Every orientation of one strip in turn: the strip's SUM1 columns,
                    // read by neighbouring orientations, are still in cache for the next.
                    const auto o = static_cast<std::size_t>(item % numOrient);
                    const auto m = static_cast<std::size_t>(firstOfScale) + o;
                    const auto jBegin = static_cast<std::int32_t>(item / numOrient) * stripWidth;
                    ColumnTarget target;
                    target.max1 = max1Maps[m].data();
                    target.trace = max1Trace.empty() ? nullptr : max1Trace[m].data();
                    target.max1Height = max1Height;
                    target.sum1Height = mapHeight;
                    target.subsample = subsample;
                    target.staggered = mapHeight % kAliasingRows == 0;
                    poolColumns(placed[o].data(), placed[o].size(), target, jBegin,
                                std::min(max1Width, jBegin + stripWidth));
                  }
                });
  }
}

double poolingWorkingBytes(std::int32_t numOrient, std::int64_t numshift) {
  return static_cast<double>(numOrient) * static_cast<double>(numshift) *
         (3.0 * sizeof(std::int32_t) + sizeof(PlacedShift));
}

PoolResult poolMax1Maps(const ConstMapSet& sum1Maps, std::int32_t mapHeight, std::int32_t mapWidth,
                        std::int32_t numOrient, std::int32_t numScale, std::int32_t alongSpan,
                        std::int32_t oriSpan, std::int32_t subsample, const RunSettings& run) {
  // The pooling writes every position of every map (each column's rows go
  // through the edge rows, the inside blocks and the rows left over), so the
  // maps are made unset and their pages are first touched by the pooling's
  // threads, each in the columns it pools.
  PoolResult result =
      makeResult(mapHeight, mapWidth, numOrient, numScale, alongSpan, oriSpan, subsample);
  MapSet max1;
  IntMapSet trace;
  for (std::size_t m = 0; m < result.max1Maps.size(); ++m) {
    max1.push_back(result.max1Maps[m]);
    trace.push_back(result.max1Trace[m]);
  }
  poolMax1MapsInto(sum1Maps, mapHeight, mapWidth, numOrient, numScale, result.shiftTables,
                   subsample, max1, trace, run);
  return result;
}

}  // namespace vx::pool
