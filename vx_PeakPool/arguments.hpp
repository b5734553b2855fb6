// vx_PeakPool as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_PeakPool {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kNumOrient{1, "numOrient", Read::kTruncated, Access::kReadOnly,
    "number of orientations (truncated toward zero), at least 1"};
inline constexpr Argument kSum1Maps{2, "sum1Maps", Read::kSingleMaps, Access::kReadOnly,
    "cell array of single maps, all mapHeight x mapWidth (the last cell's size); the map of "
    "orientation o and scale s, 0-based, in cell o + s*numOrient (linear cell order)"};
inline constexpr Argument kAlongSpan{3, "alongSpan", Read::kTruncated, Access::kReadOnly,
    "largest shift along the orientation, in SUM1 pixels (truncated), at least 0"};
inline constexpr Argument kOriSpan{4, "oriSpan", Read::kTruncated, Access::kReadOnly,
    "largest orientation shift to either side (truncated), 0 to numOrient"};
inline constexpr Argument kSubsample{5, "subsample", Read::kTruncated, Access::kReadOnly,
    "MAX1 grid step in SUM1 pixels (truncated), at least 1"};

inline constexpr Argument kArguments[] = {kNumOrient, kSum1Maps, kAlongSpan, kOriSpan, kSubsample};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 5> kResults{"max1Maps", "max1Trace", "shiftRow", "shiftCol", "shiftOri"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Learning road";
inline constexpr int kPlace = 3;

// clang-format on

}  // namespace vx_PeakPool
