// Kernel of the module vx_EnergyMaps (namespace vx::energy).
//
// The local energy of each orientation of a grey image: with the image
// extended by repeating its edge pixels by h = (side - 1) / 2 on every side,
// each filter pair (even, odd) of side x side is convolved with it ('valid'
// part, so the result has the image's size) and each pixel becomes
// even^2 + odd^2 in double, rounded to single.
//
// Every convolution sum is formed in one fixed order: for an output pixel
// (r, c) and filter F, starting from 0, F(i, j) times the extended pixel
// (r + side - 1 - i, c + side - 1 - j) is added for j = 0, 1, ... (filter
// column outer) and i = 0, 1, ... (filter row inner), one product after
// the other. The fast form keeps that order in every lane, whatever the
// threads and instruction set.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/maps.hpp"
#include "vx/parallel.hpp"

namespace vx::energy {

// One orientation's filters, side x side doubles in column order.
struct FilterPair {
  const double* even = nullptr;
  const double* odd = nullptr;
};

// Requires height, width >= 1, side odd and >= 1, and one output map of at
// least height x width singles per filter pair (maps[o] for filters[o]).
void energyMaps(const double* image, std::int32_t height, std::int32_t width,
                const std::vector<FilterPair>& filters, std::int32_t side, const MapSet& maps,
                const RunSettings& run);

// The same maps by the plain loops, one pixel at a time, for tests.
void energyMapsReference(const double* image, std::int32_t height, std::int32_t width,
                         const std::vector<FilterPair>& filters, std::int32_t side,
                         const MapSet& maps);

// Bytes the fast form holds besides its maps: the image with its rows
// extended.
double workingBytes(std::int32_t height, std::int32_t width, std::int32_t side);

}  // namespace vx::energy
