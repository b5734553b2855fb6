// vx_JointOutline as callers see it, stated once: its arguments in their order
// (position, the name its messages give, how the entry reads it, whether
// the module writes into it, its line in the help's argument list), its
// results, and where the folder's Contents.m lists it. The entry reads its
// arguments through these; the Python layer, Contents.m and the fuzz
// harness are made from them, and a test holds the help to them.
#pragma once

#include <array>

#include "vx/argument.hpp"

namespace vx_JointOutline {

// The table keeps one entry per argument, laid out by hand.
// clang-format off
using vx::Argument;
using vx::Read;
using vx::Access;

inline constexpr Argument kNumOrient{1, "numOrient", Read::kRounded, Access::kReadOnly,
    "number of orientations (rounded), at least 1"};
inline constexpr Argument kShiftReach{2, "shiftReach", Read::kRounded, Access::kReadOnly,
    "margin in MAX1 cells (rounded), at least 0"};
inline constexpr Argument kIgnored{3, "ignored", Read::kReal, Access::kReadOnly,
    "any numeric scalar; has no effect"};
inline constexpr Argument kSubsample{4, "subsample", Read::kRounded, Access::kReadOnly,
    "MAX1 grid step in SUM1 pixels (rounded), at least 1"};
inline constexpr Argument kNumElement{5, "numElement", Read::kRounded, Access::kReadOnly,
    "largest number of elements (rounded)"};
inline constexpr Argument kNumSelected{6, "numSelected", Read::kDoubleArray, Access::kWritten,
    "double array: receives the number selected"};
inline constexpr Argument kStopThreshold{7, "stopThreshold", Read::kReal, Access::kReadOnly,
    "scalar, as a double"};
inline constexpr Argument kNumImage{8, "numImage", Read::kRounded, Access::kReadOnly,
    "number of training images (rounded), at least 1"};
inline constexpr Argument kMapHeight{9, "mapHeight", Read::kRounded, Access::kReadOnly,
    "rows of every SUM1 map and drawing (rounded), at least 0"};
inline constexpr Argument kMapWidth{10, "mapWidth", Read::kRounded, Access::kReadOnly,
    "columns (rounded), at least 0"};
inline constexpr Argument kSum1Maps{11, "sum1Maps", Read::kSingleMaps, Access::kWritten,
    "cell; cell i + numImage*o (image i, orientation o, 0-based): single mapHeight x mapWidth"};
inline constexpr Argument kMax1Maps{12, "max1Maps", Read::kSingleMaps, Access::kWritten,
    "cell, same order: single max1Height x max1Width"};
inline constexpr Argument kMax1Trace{13, "max1Trace", Read::kInt32Maps, Access::kWritten,
    "cell, same order: int32 max1Height x max1Width (0-based shift)"};
inline constexpr Argument kHalfSize{14, "halfSize", Read::kRounded, Access::kReadOnly,
    "half-size h of an element's symbol (rounded), at least 0"};
inline constexpr Argument kInhibitionMaps{15, "inhibitionMaps", Read::kSingleMaps, Access::kReadOnly,
    "cell; cell a + numOrient*b: single (4h+1) x (4h+1)"};
inline constexpr Argument kSymbolMaps{16, "symbolMaps", Read::kSingleMaps, Access::kReadOnly,
    "cell; cell o: single (2h+1) x (2h+1)"};
inline constexpr Argument kTableSize{17, "tableSize", Read::kRounded, Access::kReadOnly,
    "number of table entries (rounded), at least 1"};
inline constexpr Argument kLambdaTable{18, "lambdaTable", Read::kSingleVector, Access::kReadOnly,
    "single, tableSize elements"};
inline constexpr Argument kMeanTable{19, "meanTable", Read::kSingleVector, Access::kReadOnly,
    "single, tableSize elements, ascending"};
inline constexpr Argument kLogZTable{20, "logZTable", Read::kSingleVector, Access::kReadOnly,
    "single, tableSize elements"};
inline constexpr Argument kOutOri{21, "outOri", Read::kSingleVector, Access::kWritten,
    "single, at least max(numElement, 1) elements"};
inline constexpr Argument kOutRow{22, "outRow", Read::kSingleVector, Access::kWritten,
    "the same; receives 1-based MAX1 rows"};
inline constexpr Argument kOutCol{23, "outCol", Read::kSingleVector, Access::kWritten,
    "the same; receives 1-based MAX1 columns"};
inline constexpr Argument kOutLambda{24, "outLambda", Read::kSingleVector, Access::kWritten,
    "the same"};
inline constexpr Argument kOutLogZ{25, "outLogZ", Read::kSingleVector, Access::kWritten,
    "the same"};
inline constexpr Argument kTemplateDrawing{26, "templateDrawing", Read::kSingleArray, Access::kWritten,
    "single mapHeight x mapWidth"};
inline constexpr Argument kInstanceDrawings{27, "instanceDrawings", Read::kSingleMaps, Access::kWritten,
    "cell of numImage single mapHeight x mapWidth"};
inline constexpr Argument kShiftRow{28, "shiftRow", Read::kInt32Vectors, Access::kReadOnly,
    "cell of numOrient int32 arrays (from vx_PeakPool); numshift is the element count of its "
    "last cell"};
inline constexpr Argument kShiftCol{29, "shiftCol", Read::kInt32Vectors, Access::kReadOnly,
    "cell of numOrient int32 arrays of numshift entries"};
inline constexpr Argument kShiftOri{30, "shiftOri", Read::kInt32Vectors, Access::kReadOnly,
    "cell of numOrient int32 arrays of numshift entries"};

inline constexpr Argument kArguments[] = {kNumOrient, kShiftReach, kIgnored, kSubsample,
    kNumElement, kNumSelected, kStopThreshold, kNumImage, kMapHeight, kMapWidth, kSum1Maps,
    kMax1Maps, kMax1Trace, kHalfSize, kInhibitionMaps, kSymbolMaps, kTableSize, kLambdaTable,
    kMeanTable, kLogZTable, kOutOri, kOutRow, kOutCol, kOutLambda, kOutLogZ, kTemplateDrawing,
    kInstanceDrawings, kShiftRow, kShiftCol, kShiftOri};
static_assert(vx::inTableOrder(kArguments));

// The results in their order, as the call shape names them.
inline constexpr std::array<const char*, 0> kResults{};

// Where the folder's Contents.m lists the module: under its road, in the
// order of the places of all modules.
inline constexpr const char* kRoad = "Learning road";
inline constexpr int kPlace = 4;

// clang-format on

}  // namespace vx_JointOutline
