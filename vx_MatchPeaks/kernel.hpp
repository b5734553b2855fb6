// Kernel of the module vx_MatchPeaks (namespace vx::peaks).
//
// Multiple detections: SUM2 maps of nT templates at nR resolutions collapsed
// onto the grid of the last resolution, then picked greedily, best first,
// with every reference cell within a radius of a detection suppressed.
//
// The map of template iT at resolution iR has index iR * nT + iT. Reference
// cell (y, x) has index x * refHeight + y.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::peaks {

// The score of a reference cell no map improved: exact in single.
inline constexpr float kNoScore = -1e10f;

// A line of text for the host console.
using Console = std::function<void(const std::string&)>;

// What is printed after "S2=" when the map has no cell at row 3, column 183.
inline constexpr const char* kOutsidePlaceholder = "(outside the map)";

struct PeakDetection {
  float row = 0.0f;  // cell of the detection's resolution, 0-based
  float col = 0.0f;
  float resolution = 0.0f;  // 0-based
  float templ = 0.0f;       // 0-based
  float score = 0.0f;
};

// The best score per reference cell, with the template and resolution that gave it.
struct ReferenceGrid {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::vector<float> bestScore;              // kNoScore where nothing improved
  std::vector<std::int32_t> bestTemplate;    // -1 there
  std::vector<std::int32_t> bestResolution;  // -1 there
};

// Step 1. Every value above 1000 prints two lines on `console` and still
// takes part. Requires nT, nR >= 1, sum2Maps.size() == nT * nR and every map
// of resolution iR resHeight[iR] x resWidth[iR], each at least 1.
ReferenceGrid collapseOntoReference(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                                    const std::vector<std::int32_t>& resHeight,
                                    const std::vector<std::int32_t>& resWidth,
                                    const Console& console, const RunSettings& run);

// The same grid cell by cell in map order, each value checked as it is
// read: the plain form of step 1, kept as the reference of the one above,
// which runs it itself when a value above 1000 is to be printed.
ReferenceGrid collapseCellByCell(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                                 const std::vector<std::int32_t>& resHeight,
                                 const std::vector<std::int32_t>& resWidth, const Console& console);

// Step 2, the greedy search: the candidate cells ordered once by score, then
// scan order, and walked past suppressed cells. `detections` is emptied
// first. Requires suppressRadius >= 1.
void searchDetections(const ReferenceGrid& grid, const std::vector<std::int32_t>& resHeight,
                      std::int32_t suppressRadius, float scoreThreshold,
                      std::vector<PeakDetection>& detections, const RunSettings& run);

// Step 2 as a rescan of the whole grid for every detection: the plain form
// of the search, kept as the reference of the fast one.
void searchDetectionsReference(const ReferenceGrid& grid,
                               const std::vector<std::int32_t>& resHeight,
                               std::int32_t suppressRadius, float scoreThreshold,
                               std::vector<PeakDetection>& detections);

// Steps 1 and 2 with the fast search.
void findDetections(const ConstMapSet& sum2Maps, std::int32_t nT, std::int32_t nR,
                    const std::vector<std::int32_t>& resHeight,
                    const std::vector<std::int32_t>& resWidth, std::int32_t suppressRadius,
                    float scoreThreshold, const Console& console,
                    std::vector<PeakDetection>& detections, const RunSettings& run);

}  // namespace vx::peaks
