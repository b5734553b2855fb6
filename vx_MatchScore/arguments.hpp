// vx_MatchScore as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_MatchScore {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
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

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 1> kResults{"sum2Maps"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Detection road";
inline constexpr int kPlace = 6;

// clang-format on

}  // namespace vx_MatchScore
