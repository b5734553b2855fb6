// vx_MatchPeaks as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_MatchPeaks {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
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

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 1> kResults{"detections"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Detection road";
inline constexpr int kPlace = 8;

// clang-format on

}  // namespace vx_MatchPeaks
