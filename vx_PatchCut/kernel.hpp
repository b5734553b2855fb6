// Kernel of the module vx_PatchCut (namespace vx::patch).
//
// Instance cropping: the patches of one instance cut out of a full set of
// maps through caller-supplied offset tables.
//
// Source maps and patches are ordered orientation fastest: the map of
// orientation o and scale s has index o + s * numOrient. Patch pixel i is
// linear index i of its patch (column-major); the tables use the same order.
// Sampling is nearest-pixel by truncation toward zero; a pixel whose source
// lies outside the map, or a whole patch whose source scale does not exist,
// stays 0.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/maps.hpp"

namespace vx::patch {

struct CutParameters {
  float rowCentre = 0.0f;   // added to every row offset
  float colCentre = 0.0f;   // added to every column offset
  float oriShift = 0.0f;    // added to the orientation index, with wrap-around
  float scaleShift = 0.0f;  // added to the scale index, without wrap-around
  float mirror = 0.0f;      // below 0 reflects the orientation index
  std::int32_t numOrient = 0;
  std::int32_t numScale = 0;
  std::int32_t patchRows = 0;
  std::int32_t patchCols = 0;
};

// The source scale of output scale s, or -1 when it lies outside
// [0, numScale).
std::int32_t sourceScale(std::int32_t s, float scaleShift, std::int32_t numScale);

// The source orientation of output orientation o: trunc(o + oriShift)
// wrapped into [0, numOrient), then reflected when mirror < 0. Requires
// numOrient >= 1 and a finite oriShift.
std::int32_t sourceOrientation(std::int32_t o, float oriShift, float mirror,
                               std::int32_t numOrient);

// The 0-based source row (or column) of one table entry, trunc(trunc(entry)
// + centre), or -1 when it lies outside [0, extent).
std::int32_t sourceLine(float entry, float centre, std::int32_t extent);

// numOrient * numScale patches of patchRows x patchCols. Requires at least
// numOrient * numScale maps of mapHeight x mapWidth, tables of at least
// patchRows * patchCols entries, non-negative sizes, and a finite oriShift
// when there is a patch to cut.
std::vector<FloatBuffer> cutPatches(const ConstMapSet& maps, std::int32_t mapHeight,
                                    std::int32_t mapWidth, const float* rowTable,
                                    const float* colTable, const CutParameters& parameters);

// The same patches pixel by pixel, each source position formed anew for
// every patch: the plain form of the cropping rule, kept as the reference of
// the fast form.
std::vector<FloatBuffer> cutPatchesReference(const ConstMapSet& maps, std::int32_t mapHeight,
                                             std::int32_t mapWidth, const float* rowTable,
                                             const float* colTable,
                                             const CutParameters& parameters);

}  // namespace vx::patch
