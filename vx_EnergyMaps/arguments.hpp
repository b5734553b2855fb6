// The arguments of vx_EnergyMaps in their order: position, the name its
// messages give, how the entry reads it, whether the module writes into it,
// and its line in the help's argument list. The entry reads its arguments
// through these; tests check the help, the Python layer and the fuzz
// harness against them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_EnergyMaps {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kImages{1, "images", Read::kDoubleMaps, Access::kReadOnly,
    "cell array of n grey images: double arrays of one size, at least 1 x 1"};
inline constexpr Argument kEvenFilters{2, "evenFilters", Read::kDoubleMaps, Access::kReadOnly,
    "cell array of numOrient double filters, each side x side with side odd"};
inline constexpr Argument kOddFilters{3, "oddFilters", Read::kDoubleMaps, Access::kReadOnly,
    "cell array of numOrient double filters of the same side"};

inline constexpr Argument kArguments[] = {kImages, kEvenFilters, kOddFilters};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 1> kResults{"maps"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Image steps of the face road";
inline constexpr int kPlace = 10;

// clang-format on

}  // namespace vx_EnergyMaps
