// The arguments of vx_MatchScore in their order: position, the name its messages
// give, how the entry reads it, whether the module writes into it, and its
// line in the help's argument list. The entry reads its arguments through
// these; tests check the help, the Python layer and the fuzz harness
// against them.
#pragma once

#include "vx/argument.hpp"

namespace vx_MatchScore {

using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kNumOrient{1, "numOrient", Read::kTruncated, Access::kReadOnly,
    "number of orientations (truncated toward zero)"};
inline constexpr Argument kMax1Maps{2, "max1Maps", Read::kSingleMaps, Access::kReadOnly,
    "cell array of single maps, all max1Height x max1Width; the map of orientation o and "
    "scale s in cell o + s*numOrient (0-based, linear cell order)"};
inline constexpr Argument kTemplates{3, "templates", Read::kRecords, Access::kReadOnly,
    "cell array of TemplateRecords: structs whose single fields selectedRow, selectedCol "
    "(0-based offsets in MAX1 cells from the anchor), selectedOri, selectedScale (0-based "
    "indices), selectedLambda and selectedLogZ hold one entry per element"};
inline constexpr Argument kSubsample{4, "subsample", Read::kTruncated, Access::kReadOnly,
    "anchor step in MAX1 cells (truncated)"};
inline constexpr Argument kElementOffset{5, "elementOffset", Read::kSingle, Access::kReadOnly,
    "subtracted once per element inside the maps (single)"};

inline constexpr Argument kArguments[] = {kNumOrient, kMax1Maps, kTemplates, kSubsample,
    kElementOffset};
static_assert(vx::inTableOrder(kArguments));

}  // namespace vx_MatchScore
