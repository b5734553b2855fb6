// vx_PatchCut as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_PatchCut {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kMaps{1, "maps", Read::kSingleMaps, Access::kReadOnly,
    "cell array of single maps, all of one size (the last cell's), at least "
    "numOrient*numScale cells; the map of orientation o and scale s in cell o + s*numOrient "
    "(0-based)"};
inline constexpr Argument kRowCentre{2, "rowCentre", Read::kSingle, Access::kReadOnly,
    "added to every row offset (single)"};
inline constexpr Argument kColCentre{3, "colCentre", Read::kSingle, Access::kReadOnly,
    "added to every column offset (single)"};
inline constexpr Argument kOriShift{4, "oriShift", Read::kSingle, Access::kReadOnly,
    "added to the orientation index, wrapped (single, finite)"};
inline constexpr Argument kScaleShift{5, "scaleShift", Read::kSingle, Access::kReadOnly,
    "added to the scale index, not wrapped (single)"};
inline constexpr Argument kMirror{6, "mirror", Read::kSingle, Access::kReadOnly,
    "negative to reflect orientations (single)"};
inline constexpr Argument kRowTable{7, "rowTable", Read::kSingleArray, Access::kReadOnly,
    "single array of at least patchRows*patchCols row offsets, 0-based, in patch pixel "
    "(column-major) order"};
inline constexpr Argument kColTable{8, "colTable", Read::kSingleArray, Access::kReadOnly,
    "the same for columns"};
inline constexpr Argument kNumOrient{9, "numOrient", Read::kTruncated, Access::kReadOnly,
    "number of orientations (truncated), at least 0"};
inline constexpr Argument kNumScale{10, "numScale", Read::kSingleTruncated, Access::kReadOnly,
    "number of scales (single, then truncated), at least 0"};
inline constexpr Argument kPatchRows{11, "patchRows", Read::kTruncated, Access::kReadOnly,
    "patch size (truncated), at least 0"};
inline constexpr Argument kPatchCols{12, "patchCols", Read::kTruncated, Access::kReadOnly,
    "patch size (truncated), at least 0"};

inline constexpr Argument kArguments[] = {kMaps, kRowCentre, kColCentre, kOriShift, kScaleShift,
    kMirror, kRowTable, kColTable, kNumOrient, kNumScale, kPatchRows, kPatchCols};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 1> kResults{"patches"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Detection road";
inline constexpr int kPlace = 9;

// clang-format on

}  // namespace vx_PatchCut
