// vx_ShapeWarp as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_ShapeWarp {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kScaleShift{1, "scaleShift", Read::kSingle, Access::kReadOnly,
    "added to every scale index (single)"};
inline constexpr Argument kRowStretch{2, "rowStretch", Read::kSingle, Access::kReadOnly,
    "extra factor of the row direction (single)"};
inline constexpr Argument kColStretch{3, "colStretch", Read::kSingle, Access::kReadOnly,
    "extra factor of the column direction (single)"};
inline constexpr Argument kRotation{4, "rotation", Read::kSingle, Access::kReadOnly,
    "in orientation steps (single)"};
inline constexpr Argument kElemRow{5, "elemRow", Read::kSingleVector, Access::kReadOnly,
    "single array of any shape: row of each element relative to the template's origin; its "
    "element count is numElements"};
inline constexpr Argument kElemCol{6, "elemCol", Read::kSingleVector, Access::kReadOnly,
    "single array of at least numElements: column of each element"};
inline constexpr Argument kElemOri{7, "elemOri", Read::kSingleVector, Access::kReadOnly,
    "single array of at least numElements: orientation index"};
inline constexpr Argument kElemScale{8, "elemScale", Read::kSingleVector, Access::kReadOnly,
    "single array of at least numElements: scale index"};
inline constexpr Argument kNumOrient{9, "numOrient", Read::kSingleTruncated, Access::kReadOnly,
    "number of orientations (single, then truncated), at least 1"};

inline constexpr Argument kArguments[] = {kScaleShift, kRowStretch, kColStretch, kRotation,
    kElemRow, kElemCol, kElemOri, kElemScale, kNumOrient};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 4> kResults{"warpedRow", "warpedCol", "warpedOri", "warpedScale"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Detection road";
inline constexpr int kPlace = 5;

// clang-format on

}  // namespace vx_ShapeWarp
