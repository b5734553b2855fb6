// The arguments of vx_BlurResize in their order: position, the name its
// messages give, how the entry reads it, whether the module writes into it,
// and its line in the help's argument list. The entry reads its arguments
// through these; tests check the help, the Python layer and the fuzz
// harness against them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_BlurResize {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kImage{1, "image", Read::kDoubleArray, Access::kReadOnly,
    "a real double array of at least 2 x 2"};
inline constexpr Argument kFactor{2, "factor", Read::kReal, Access::kReadOnly,
    "a positive, finite number"};

inline constexpr Argument kArguments[] = {kImage, kFactor};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 1> kResults{"out"};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Image steps of the face road";
inline constexpr int kPlace = 11;

// clang-format on

}  // namespace vx_BlurResize
