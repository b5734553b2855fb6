// The hot loops of pooling, built once for each instruction set (see
// vx_add_module's LOOPS); the kernel picks one set per call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::pool {

// One shift of a map's table, placed for the pooling loops: MAX1 rows
// [iLow, iEnd) and columns [jLow, jEnd) read inside the map, SUM1 column
// j * subsample + colOff of `source`, row i * subsample + rowOff.
struct PlacedShift {
  const float* source = nullptr;
  std::int32_t rowOff = 0;
  std::int32_t colOff = 0;
  std::int32_t iLow = 0;
  std::int32_t iEnd = 0;
  std::int32_t jLow = 0;
  std::int32_t jEnd = 0;
};

// Where one map's columns are pooled: SUM1 maps of sum1Height rows, MAX1
// and trace columns of max1Height values. With staggered, the AVX2 loops
// run the two halves of the shifts on neighbouring blocks of rows, for SUM1
// columns a whole number of 4 kB apart.
struct ColumnTarget {
  float* max1 = nullptr;
  std::int32_t* trace = nullptr;
  std::int32_t max1Height = 0;
  std::int32_t sum1Height = 0;
  std::int32_t subsample = 1;
  bool staggered = false;
};

// Pools MAX1 columns [jBegin, jEnd) of one map over its shifts in table
// order.
#define VX_DECLARE_POOL_LOOPS(set)                                                          \
  namespace set {                                                                           \
  void poolColumns(const PlacedShift* shifts, std::size_t numshift, const ColumnTarget& to, \
                   std::int32_t jBegin, std::int32_t jEnd);                                 \
  }
VX_DECLARE_POOL_LOOPS(baseline)
VX_DECLARE_POOL_LOOPS(avx2)
#undef VX_DECLARE_POOL_LOOPS

}  // namespace vx::pool
