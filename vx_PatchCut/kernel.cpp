#include "vx_PatchCut/kernel.hpp"

#include <cmath>

#include "vx/edition.hpp"

namespace vx::patch {
namespace {

// One zero patch per orientation and scale, each made in place: without
// patches the patch size allocates nothing, however large it is.
std::vector<FloatBuffer> zeroPatches(const CutParameters& p) {
  const auto count = static_cast<std::size_t>(p.numOrient) * static_cast<std::size_t>(p.numScale);
  std::vector<FloatBuffer> patches;
  patches.reserve(count);
  for (std::size_t m = 0; m < count; ++m) patches.emplace_back(p.patchRows, p.patchCols);
  return patches;
}

std::ptrdiff_t pixelCount(const CutParameters& p) {
  return static_cast<std::ptrdiff_t>(p.patchRows) * static_cast<std::ptrdiff_t>(p.patchCols);
}

// Where pixel i of every patch reads in its source map, or -1 for outside.
std::ptrdiff_t sourceIndex(float rowEntry, float colEntry, const CutParameters& p,
                           std::int32_t mapHeight, std::int32_t mapWidth) {
  const std::int32_t row = sourceLine(rowEntry, p.rowCentre, mapHeight);
  const std::int32_t col = sourceLine(colEntry, p.colCentre, mapWidth);
  if (row < 0 || col < 0) return -1;
  return static_cast<std::ptrdiff_t>(row) +
         static_cast<std::ptrdiff_t>(col) * static_cast<std::ptrdiff_t>(mapHeight);
}

}  // namespace

std::int32_t sourceScale(std::int32_t s, float scaleShift, std::int32_t numScale) {
  // The sum in single (default edition) or double (32-bit edition); the
  // range test on the truncated value, so a NaN or an infinity is outside.
  const Intermediate sum = static_cast<Intermediate>(s) + static_cast<Intermediate>(scaleShift);
  const double whole = std::trunc(static_cast<double>(sum));
  if (!(whole >= 0.0 && whole < static_cast<double>(numScale))) return -1;
  return static_cast<std::int32_t>(whole);
}

std::int32_t sourceOrientation(std::int32_t o, float oriShift, float mirror,
                               std::int32_t numOrient) {
  const Intermediate sum = static_cast<Intermediate>(o) + static_cast<Intermediate>(oriShift);
  const double whole = std::trunc(static_cast<double>(sum));
  // Adding or subtracting numOrient until the whole number lies in
  // [0, numOrient) is its remainder; fmod is exact for any magnitude.
  const double n = static_cast<double>(numOrient);
  double b = std::fmod(whole, n);
  if (b < 0.0) b += n;
  if (mirror < 0.0f) {
    b = n - b;
    if (b >= n) b -= n;
  }
  return static_cast<std::int32_t>(b);
}

std::int32_t sourceLine(float entry, float centre, std::int32_t extent) {
  // The entry becomes a whole number first; then the centre is added.
  const float whole = std::trunc(entry);
  const Intermediate sum = static_cast<Intermediate>(whole) + static_cast<Intermediate>(centre);
  const double line = std::trunc(static_cast<double>(sum));
  if (!(line >= 0.0 && line < static_cast<double>(extent))) return -1;
  return static_cast<std::int32_t>(line);
}

std::vector<FloatBuffer> cutPatchesReference(const ConstMapSet& maps, std::int32_t mapHeight,
                                             std::int32_t mapWidth, const float* rowTable,
                                             const float* colTable, const CutParameters& p) {
  std::vector<FloatBuffer> patches = zeroPatches(p);
  const std::ptrdiff_t pixels = pixelCount(p);
  for (std::int32_t s = 0; s < p.numScale; ++s) {
    const std::int32_t fromScale = sourceScale(s, p.scaleShift, p.numScale);
    if (fromScale < 0) continue;
    for (std::int32_t o = 0; o < p.numOrient; ++o) {
      const std::int32_t fromOri = sourceOrientation(o, p.oriShift, p.mirror, p.numOrient);
      const ConstFloatMap& source = vx::at(maps, fromOri + std::int64_t{fromScale} * p.numOrient);
      FloatBuffer& patch = vx::at(patches, o + std::int64_t{s} * p.numOrient);
      for (std::ptrdiff_t i = 0; i < pixels; ++i) {
        const std::int32_t row = sourceLine(rowTable[i], p.rowCentre, mapHeight);
        const std::int32_t col = sourceLine(colTable[i], p.colCentre, mapWidth);
        if (row >= 0 && col >= 0) patch[i] = source(row, col);
      }
    }
  }
  return patches;
}

std::vector<FloatBuffer> cutPatches(const ConstMapSet& maps, std::int32_t mapHeight,
                                    std::int32_t mapWidth, const float* rowTable,
                                    const float* colTable, const CutParameters& p) {
  // Every patch reads its pixels at the same places of its own source map:
  // find them once, then each patch is a gather.
  std::vector<FloatBuffer> patches = zeroPatches(p);
  if (patches.empty()) return patches;
  const std::ptrdiff_t pixels = pixelCount(p);
  std::vector<std::ptrdiff_t> where(static_cast<std::size_t>(pixels));
  for (std::ptrdiff_t i = 0; i < pixels; ++i) {
    at(where, i) = sourceIndex(rowTable[i], colTable[i], p, mapHeight, mapWidth);
  }
  for (std::int32_t s = 0; s < p.numScale; ++s) {
    const std::int32_t fromScale = sourceScale(s, p.scaleShift, p.numScale);
    if (fromScale < 0) continue;
    for (std::int32_t o = 0; o < p.numOrient; ++o) {
      const std::int32_t fromOri = sourceOrientation(o, p.oriShift, p.mirror, p.numOrient);
      const float* source = vx::at(maps, fromOri + std::int64_t{fromScale} * p.numOrient).data();
      float* patch = vx::at(patches, o + std::int64_t{s} * p.numOrient).data();
      for (std::ptrdiff_t i = 0; i < pixels; ++i) {
        const std::ptrdiff_t k = at(where, i);
        if (k >= 0) patch[i] = source[k];
      }
    }
  }
  return patches;
}

}  // namespace vx::patch
