// vx_RegionBalance as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_RegionBalance {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kMapHeight{1, "mapHeight", Read::kRounded, Access::kReadOnly,
    "rows of every map (rounded: floor(x + 0.5)), at least 0"};
inline constexpr Argument kMapWidth{2, "mapWidth", Read::kRounded, Access::kReadOnly,
    "columns of every map (rounded), at least 0"};
inline constexpr Argument kNumMaps{3, "numMaps", Read::kRounded, Access::kReadOnly,
    "number of maps (rounded), at least 1"};
inline constexpr Argument kMargin{4, "margin", Read::kRounded, Access::kReadOnly,
    "band along every edge that no window covers (rounded), at least 0"};
inline constexpr Argument kHalfRows{5, "halfRows", Read::kRounded, Access::kReadOnly,
    "half-height of the averaging window (rounded), at least 0"};
inline constexpr Argument kHalfCols{6, "halfCols", Read::kRounded, Access::kReadOnly,
    "half-width of the averaging window (rounded), at least 0"};
inline constexpr Argument kMaps{7, "maps", Read::kSingleMaps, Access::kWritten,
    "cell array; cells 1 to numMaps each a single array of at least mapHeight*mapWidth "
    "elements, read as mapHeight x mapWidth in column order"};
inline constexpr Argument kFloorRatio{8, "floorRatio", Read::kReal, Access::kReadOnly,
    "lower bound of the divisor relative to the largest local mean (double, not rounded)"};

inline constexpr Argument kArguments[] = {kMapHeight, kMapWidth, kNumMaps, kMargin, kHalfRows,
    kHalfCols, kMaps, kFloorRatio};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 0> kResults{};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Learning road";
inline constexpr int kPlace = 1;

// clang-format on

}  // namespace vx_RegionBalance
