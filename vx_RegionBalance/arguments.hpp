// The arguments of vx_RegionBalance in their order: position, the name its messages
// give, how the entry reads it, whether the module writes into it, and its
// line in the help's argument list. The entry reads its arguments through
// these; tests check the help, the Python layer and the fuzz harness
// against them.
#pragma once

#include "vx/argument.hpp"

namespace vx_RegionBalance {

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

}  // namespace vx_RegionBalance
