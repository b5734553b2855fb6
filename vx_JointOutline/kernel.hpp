// Kernel of the module vx_JointOutline (namespace vx::learn).
//
// Shared template learning: the elements of one template that all training
// images share, picked one at a time from MAX1 responses summed over images.
//
// Coordinates are 1-based: SUM1 pixel (x, y) lies at (x - 1) + (y - 1) *
// mapHeight, MAX1 cell (row, col) at (row - 1) + (col - 1) * max1Height, and
// the centre of MAX1 cell (row, col) is SUM1 pixel (row * subsample,
// col * subsample). Orientations and images are 0-based. The per-image map
// sets hold the map of image i and orientation o at index i + numImage * o;
// the inhibition maps hold the factors of acting orientation a on affected
// orientation b at index a + numOrient * b.
//
// The kernel never allocates inside its loops and never calls the host: the
// three refresh diagnostics go to `console`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::learn {

// A pixel or cell coordinate after adding a caller's shift offset. Formed in
// 64 bits so that no offset the caller supplies can overflow it; for every
// position that lies near a map it holds the same value as a 32-bit sum.
using Coord = std::int64_t;

using Console = std::function<void(const std::string&)>;

// The MAX1 response below every real one: an empty search, the start of an
// arg-max.
inline constexpr float kNoResponse = -1e10f;

struct LearnContext {
  // Parameters.
  std::int32_t numOrient = 0;
  std::int32_t numImage = 0;
  std::int32_t mapHeight = 0;
  std::int32_t mapWidth = 0;
  std::int32_t subsample = 1;
  std::int32_t halfSize = 0;    // h: symbols are (2h + 1)^2, inhibition reaches 2h
  std::int32_t shiftReach = 0;  // L: margin in MAX1 cells
  std::int32_t numElement = 0;
  double stopThreshold = 0.0;
  std::int32_t numshift = 0;

  // Maps: SUM1 (mapHeight x mapWidth), MAX1 and trace (max1Height x max1Width),
  // all numImage * numOrient, image fastest. Changed in place.
  MapSet sum1Maps;
  MapSet max1Maps;
  IntMapSet max1Trace;

  // Shift tables, one array of at least numshift entries per orientation.
  std::vector<const std::int32_t*> shiftRow;
  std::vector<const std::int32_t*> shiftCol;
  std::vector<const std::int32_t*> shiftOri;

  ConstMapSet inhibitionMaps;  // numOrient^2 maps of (4h + 1) x (4h + 1)
  ConstMapSet symbolMaps;      // numOrient maps of (2h + 1) x (2h + 1)

  std::int32_t tableSize = 0;
  const float* meanTable = nullptr;  // ascending
  const float* lambdaTable = nullptr;
  const float* logZTable = nullptr;

  // One record per step; each holds at least max(numElement, 1) entries.
  float* outOri = nullptr;
  float* outRow = nullptr;
  float* outCol = nullptr;
  float* outLambda = nullptr;
  float* outLogZ = nullptr;

  FloatMap templateDrawing;  // mapHeight x mapWidth
  MapSet instanceDrawings;   // numImage maps of mapHeight x mapWidth
  double numSelected = 0.0;

  Console console;  // the refresh diagnostics; may be empty
  RunSettings run;  // the threads the refreshes may use

  // Derived by prepareLearning.
  std::int32_t max1Height = 0;
  std::int32_t max1Width = 0;
  Coord rowStart = 0;  // candidate range, MAX1 cells, inclusive
  Coord rowEnd = -1;
  Coord colStart = 0;
  Coord colEnd = -1;
  std::vector<FloatBuffer> sumMax1;  // per orientation, max1Height x max1Width
};

// floor(extent / subsample), the quotient formed in single precision: the
// MAX1 grid size for a SUM1 size. Requires subsample >= 1 and extent >= 0.
std::int32_t max1Extent(std::int32_t extent, std::int32_t subsample);

// Clears the drawings, sizes the MAX1 grid, fixes the candidate range and
// sums the MAX1 maps over the images into sumMax1.
void prepareLearning(LearnContext& ctx);

struct ShiftBest {
  float value = kNoResponse;
  std::int32_t index = 0;
};

// The best SUM1 response of image i over the local shifts of orientation o
// around SUM1 pixel (x0, y0); shifts landing outside the map are skipped.
ShiftBest shiftSearch(const LearnContext& ctx, std::int32_t i, std::int32_t o, Coord x0, Coord y0);

// Inhibits image i's SUM1 maps around an element of orientation u at SUM1
// pixel (x, y), then recomputes the MAX1 cells of the clipped refresh window
// whose supplying response was wiped out, keeping max1Trace and sumMax1 in
// step.
void inhibitAndRefresh(LearnContext& ctx, std::int32_t i, std::int32_t u, Coord x, Coord y);

// Paints symbol o, scaled by value, centred at SUM1 pixel (x, y), by maximum.
void drawElement(const LearnContext& ctx, const FloatMap& drawing, std::int32_t o, Coord x, Coord y,
                 float value);

// The best candidate of one step: the first (row, col, o) in row, column,
// orientation order whose sumMax1 is strictly above kNoResponse and every
// earlier one. `found` is false when no candidate exceeds kNoResponse.
struct Candidate {
  bool found = false;
  float best = kNoResponse;
  std::int32_t ori = 0;
  Coord row = 0;
  Coord col = 0;
};
Candidate bestCandidate(const LearnContext& ctx);
// The same choice, visited literally in row, column, orientation order; the
// reference of bestCandidate, which walks each map in memory order.
Candidate bestCandidateReference(const LearnContext& ctx);

struct Lookup {
  float lambda = 0.0f;
  float logZ = 0.0f;
};
// lambda and logZ for a step's mean, interpolated in the tables.
Lookup lookupTables(const LearnContext& ctx, float mean);

// prepareLearning, then the steps until the stopping rule holds.
void selectElements(LearnContext& ctx);

}  // namespace vx::learn
