// vx_ValueBins as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_ValueBins {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kCellRows{1, "cellRows", Read::kRounded, Access::kReadOnly,
    "the maps are the first cellRows*cellCols cells of maps (rounded: floor(x + 0.5)), at "
    "least 0"};
inline constexpr Argument kCellCols{2, "cellCols", Read::kRounded, Access::kReadOnly,
    "(rounded), at least 0"};
inline constexpr Argument kMaps{3, "maps", Read::kSingleMaps, Access::kWritten,
    "cell array; each of those cells a single array of at least mapHeight*mapWidth elements, "
    "read as mapHeight x mapWidth"};
inline constexpr Argument kBorder{4, "border", Read::kRounded, Access::kReadOnly,
    "frame left out of the histogram (rounded), at least 0: rows border .. mapHeight-border-2 "
    "(0-based) are counted, likewise columns"};
inline constexpr Argument kMapHeight{5, "mapHeight", Read::kRounded, Access::kReadOnly,
    "rows of every map (rounded), at least 0"};
inline constexpr Argument kMapWidth{6, "mapWidth", Read::kRounded, Access::kReadOnly,
    "columns of every map (rounded), at least 0"};
inline constexpr Argument kBinWidth{7, "binWidth", Read::kSingle, Access::kReadOnly,
    "width of one bin (single)"};
inline constexpr Argument kNumBins{8, "numBins", Read::kRounded, Access::kReadOnly,
    "number of bins (rounded), at least 1"};
inline constexpr Argument kHistogram{9, "histogram", Read::kSingleVector, Access::kWritten,
    "single array of at least numBins elements"};
inline constexpr Argument kSaturation{10, "saturation", Read::kSingle, Access::kReadOnly,
    "level S of the saturating curve (single)"};

inline constexpr Argument kArguments[] = {kCellRows, kCellCols, kMaps, kBorder, kMapHeight,
    kMapWidth, kBinWidth, kNumBins, kHistogram, kSaturation};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 0> kResults{};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Learning road";
inline constexpr int kPlace = 2;

// clang-format on

}  // namespace vx_ValueBins
