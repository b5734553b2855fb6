// The arguments of vx_MatchPeaks in their order: position, the name its messages
// give, how the entry reads it, whether the module writes into it, and its
// line in the help's argument list. The entry reads its arguments through
// these; tests check the help, the Python layer and the fuzz harness
// against them.
#pragma once

#include "vx/argument.hpp"

namespace vx_MatchPeaks {

using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kSum2Maps{1, "sum2Maps", Read::kSingleMaps, Access::kReadOnly,
    "cell array of nT rows (templates) x nR columns (resolutions) of single SUM2 maps, all "
    "maps of one column the same size; the last column's size is the reference grid"};
inline constexpr Argument kSuppressRadius{2, "suppressRadius", Read::kTruncated, Access::kReadOnly,
    "suppression radius in cells of a detection's resolution (truncated), at least 1"};
inline constexpr Argument kScoreThreshold{3, "scoreThreshold", Read::kSingle, Access::kReadOnly,
    "the lowest score reported (single)"};

inline constexpr Argument kArguments[] = {kSum2Maps, kSuppressRadius, kScoreThreshold};
static_assert(vx::inTableOrder(kArguments));

}  // namespace vx_MatchPeaks
