// One argument of a module as the module's table states it. Each module
// lists its arguments once, in vx_<Name>/arguments.hpp: position, the name
// its messages give, how the entry reads it, whether the module writes into
// it, and its line in the help's argument list. The entry reads and checks
// its arguments through these constants; tests hold the help, the Python
// layer and the fuzz harness's valid calls to the same table.
#pragma once

#include <cstddef>

namespace vx {

// How an argument is read.
enum class Read {
  // Numbers: the first element of a real numeric or logical array.
  kReal,             // as a double
  kRounded,          // floor(x + 0.5), into the signed 32-bit range
  kTruncated,        // toward zero, into the signed 32-bit range
  kSingle,           // the nearest single
  kSingleTruncated,  // the nearest single, then toward zero
  // Arrays, taken where their data lies.
  kDoubleArray,
  kSingleArray,
  kSingleVector,  // a single array read as a list of values
  kInt32Vector,
  // Cell arrays of arrays.
  kSingleMaps,
  kDoubleMaps,
  kInt32Maps,
  kInt32Vectors,
  kRecords,  // template record structs
};

enum class Access { kReadOnly, kWritten };

struct Argument {
  int position;  // 1-based, as the caller writes it
  const char* name;
  Read read;
  Access access;
  const char* help;
};

constexpr bool isNumber(Read read) { return read <= Read::kSingleTruncated; }

// Whether a table lists positions 1, 2, ... in order.
template <std::size_t N>
constexpr bool inTableOrder(const Argument (&arguments)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (arguments[i].position != static_cast<int>(i) + 1) return false;
  }
  return true;
}

}  // namespace vx
