// vx_BestMatch as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_BestMatch {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kNeighbourTemplates{1, "neighbourTemplates", Read::kInt32Vectors, Access::kReadOnly,
    "cell array, one cell per template (nT = rows x columns); cell t holds an int32 array of "
    "0-based indices of the templates compared with t"};
inline constexpr Argument kSum2Maps{2, "sum2Maps", Read::kSingleMaps, Access::kReadOnly,
    "cell array whose first nT cells hold single SUM2 maps, all sum2Height x sum2Width"};
inline constexpr Argument kShiftRange{3, "shiftRange", Read::kSingle, Access::kReadOnly,
    "half-width of the shift window in units of template size (single)"};
inline constexpr Argument kSizeTemplates{4, "sizeTemplates", Read::kInt32Vector, Access::kReadOnly,
    "int32 array of at least nT entries: entry t the size of template t in SUM2 cells; the "
    "first entry, at least 1, also sets the shift step 1 / size"};
inline constexpr Argument kSubsample{5, "subsample", Read::kTruncated, Access::kReadOnly,
    "anchor step in SUM2 cells (truncated), at least 1"};

inline constexpr Argument kArguments[] = {kNeighbourTemplates, kSum2Maps, kShiftRange,
    kSizeTemplates, kSubsample};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 5> kResults{"max2Maps", "argShift", "argTemplate", "shiftTable", "detections"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Detection road";
inline constexpr int kPlace = 7;

// clang-format on

}  // namespace vx_BestMatch
