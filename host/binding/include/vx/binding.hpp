// The binding layer every host entry uses: reading scalars by the shared
// rules, taking arrays and cells with their class tests, the safety checks
// that keep a module inside its arrays, and packing results.
//
// An entry runs its body through runEntry(). Every failure inside the body
// is thrown as EntryFailure and turned into the host's error exit only after
// the body has unwound, so no memory of ours is held when the host ends the
// call. Class tests use the fixed texts of ClassMessage verbatim; the safety
// checks name the module, the argument, what was expected and what was found.
// Every failure also carries the identifier "vx:<module>:<kind>", one kind
// from ErrorKind, so a caller can tell failures apart without their text.
//
// An argument is named by its entry in the module's table (vx/argument.hpp):
// every helper that reads or checks one takes it first, then the array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"
#include "vx/argument.hpp"
#include "vx/budget.hpp"
#include "vx/maps.hpp"
#include "vx/run_settings.hpp"

namespace vx {

// The fixed class-test texts; each module uses exactly its own.
namespace ClassMessage {
inline constexpr const char* kSingle = "warning !! single precision required.";
inline constexpr const char* kInt32Type = "warning !! int32 type required.";
inline constexpr const char* kInt32Precision = "warning !! int32 precision required.";
inline constexpr const char* kInt32DataType = "warning !! int32 data type required.";
inline constexpr const char* kInt32SizeTemplates =
    "warning !! int32 data type required for sizeTemplates";
inline constexpr const char* kSingleSrc = "warning !! single precision required. src";
}  // namespace ClassMessage

// What went wrong, as the last word of an error identifier.
enum class ErrorKind {
  kClass,     // an array of another class than the module reads ("class")
  kArgument,  // an argument missing, or not the kind of value read there ("argument")
  kEmpty,     // an empty cell where an array is read ("empty")
  kSize,      // an array or cell array of a size the call cannot use ("size")
  kRange,     // a value outside what the module can work with ("range")
  kGuard,     // the module's own stop ("guard")
  kMemory,    // memory could not be had ("memory")
};
const char* kindWord(ErrorKind kind);
// "vx:<module>:<kind>".
std::string errorIdentifier(const char* module, ErrorKind kind);

// A failure that ends the call with `what()` as the host error text.
class EntryFailure : public std::exception {
 public:
  EntryFailure(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
  std::string text_;
};

// Keeps the text in module-level storage and returns it.
const char* stashFailureText(const char* text);
// Ends the call through the host's error exit with the identifier of
// `module` and `kind` and the text (kept in module-level storage).
[[noreturn]] void raiseHostError(const char* module, ErrorKind kind, const char* text);

template <typename Body>
void runEntry(const char* module, Body&& body) {
  const char* failure = nullptr;
  ErrorKind kind = ErrorKind::kArgument;
  try {
    body();
  } catch (const EntryFailure& f) {
    failure = stashFailureText(f.what());
    kind = f.kind();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
    kind = ErrorKind::kMemory;
  }
  if (failure != nullptr) raiseHostError(module, kind, failure);
}

// How an array looks, for messages: "a 3 x 4 double array", "an empty cell", ...
std::string describe(const mxArray* array);
const char* className(mxClassID classId);

// A number for messages, for doubles and for singles: whole numbers below
// 2^53 in full ("10000000000"), others as the shortest decimal text that reads
// back as the same value ("0.1", "1e+39", "0.33333334").
std::string numberText(double value);
std::string numberText(float value);

// A host size converted to signed 32 bits; `what` says what it counts.
std::int32_t checkedCount(std::size_t value, const char* module, const char* what);

// One cell argument: its cells in linear order, each possibly empty (null).
struct CellArgument {
  Argument argument{0, "", Read::kSingleMaps, Access::kReadOnly, ""};
  const mxArray* cells = nullptr;
  std::int32_t count = 0;  // rows x columns
  std::int32_t rows = 0;
  std::int32_t cols = 0;
};

// The reading side of one call of one module.
class Entry {
 public:
  Entry(const char* module, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
      : module_(module), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

  const char* module() const { return module_; }

  // The argument itself; ends the call when the caller passed too few.
  const mxArray* argument(const Argument& argument) const;

  // Scalars (the first element of a numeric argument, as a double).
  double real(const Argument& argument) const;                   // double
  std::int32_t rounded(const Argument& argument) const;          // floor(x + 0.5)
  std::int32_t truncated(const Argument& argument) const;        // toward zero
  float single(const Argument& argument) const;                  // nearest single
  std::int32_t singleTruncated(const Argument& argument) const;  // single, then toward zero

  // A cell argument; ends the call when it is not a cell array.
  CellArgument cellArgument(const Argument& argument) const;
  // Cell `index` (0-based linear) of a cell argument, or null for an empty
  // cell (also where the host holds an empty cell as a 0 x 0 double); ends
  // the call when the cell array has no such cell.
  const mxArray* cellAt(const CellArgument& cells, std::int32_t index) const;

  // The first `used` of the taken arrays as maps of one size, the size of
  // the last array taken: each must be present and of exactly that size.
  struct SameSizeMaps {
    ConstMapSet maps;
    std::int32_t height = 0;
    std::int32_t width = 0;
  };
  SameSizeMaps sameSizeMaps(const CellArgument& cells, const std::vector<const mxArray*>& taken,
                            std::int32_t used) const;

  // Cells 0..count-1 as maps of the size scalar arguments give, used where
  // their data lies: the cell array must have them, and each must hold a
  // single array of at least height x width elements ("mapHeight x mapWidth").
  MapSet mapsOfSize(const CellArgument& cells, std::int32_t count, std::int32_t height,
                    std::int32_t width) const;

  // The class test of the module's own contract: a non-null array of another
  // class ends the call with `message`. Empty cells are left to requirePresent.
  void testClass(const mxArray* array, mxClassID required, const char* message) const;

  // Safety checks, made after the contract's own tests.
  void requirePresent(const CellArgument& cells, std::int32_t index, const mxArray* array) const;
  void requireClass(const Argument& argument, const mxArray* array, mxClassID required) const;
  void requireElements(const Argument& argument, const mxArray* array, std::ptrdiff_t needed,
                       const std::string& forWhat) const;
  void requireShape(const Argument& argument, const mxArray* array, std::int32_t rows,
                    std::int32_t cols, const std::string& context) const;
  void requireAtLeast(const Argument& argument, std::int64_t value, std::int64_t least) const;
  void requireAtMost(const Argument& argument, std::int64_t value, std::int64_t most,
                     const std::string& bound) const;
  // Ends the call when `need` is more than the memory budget; made after the
  // other checks and before the call allocates what it needs.
  void requireMemory(const MemoryNeed& need) const;
  // Ends the call: "<module>: argument <position> (<name>): expected ..., found ...".
  [[noreturn]] void fail(const Argument& argument, ErrorKind kind, const std::string& expected,
                         const std::string& found) const;
  [[noreturn]] void failText(ErrorKind kind, const std::string& text) const;

  // Sizes of an array as signed 32-bit counts.
  std::int32_t rowsOf(const Argument& argument, const mxArray* array) const;
  std::int32_t colsOf(const Argument& argument, const mxArray* array) const;
  std::int32_t elementsOf(const Argument& argument, const mxArray* array) const;

  // Ends the call when the array is complex or sparse: its data is then not
  // the real, full values a module reads and writes (a host may even hand
  // the module a converted copy, so that writes in place would be lost).
  // Without an argument the message names none.
  void requireRealFull(const Argument& argument, const mxArray* array) const;
  void requireRealFull(const mxArray* array) const;

  // Typed data where it lies; empty arrays give a null pointer and count 0.
  // Complex and sparse arrays end the call (requireRealFull).
  template <typename T>
  MapView<T> mapOf(const Argument& argument, const mxArray* array) const {
    requireRealFull(argument, array);
    return MapView<T>(static_cast<T*>(mxGetData(array)), rowsOf(argument, array),
                      colsOf(argument, array));
  }
  template <typename T>
  T* dataOf(const mxArray* array) const {
    requireRealFull(array);
    return static_cast<T*>(mxGetData(array));
  }

  // Results: only the slots the host offers (at least one) are filled.
  bool offersResult(int slot) const { return slot < (nlhs_ > 0 ? nlhs_ : 1); }
  void setResult(int slot, mxArray* value) const;

 private:
  std::int32_t countOf(const Argument& argument, std::size_t value, const char* what) const;

  const char* module_;
  int nlhs_;
  mxArray** plhs_;
  int nrhs_;
  const mxArray** prhs_;
};

// The memory of the arrays a call writes in place, to find the arguments it
// reads that share that memory (one host variable placed in two arguments,
// as after `b = a`): such data would change under the module while it reads.
class WrittenMemory {
 public:
  void add(const mxArray* array);
  // Whether any byte of `array`'s data lies in the data of an added array.
  bool overlaps(const mxArray* array) const;

 private:
  using Range = std::pair<std::uintptr_t, std::uintptr_t>;  // [first, last)
  mutable std::vector<Range> ranges_;
  mutable bool sorted_ = true;
};

// Result packing: new zero-filled 2-D arrays, then filled by copying.
mxArray* makeNumeric(mxClassID classId, std::int32_t rows, std::int32_t cols, const void* values);
mxArray* makeSingleArray(std::int32_t rows, std::int32_t cols, const float* values);
mxArray* makeInt32Array(std::int32_t rows, std::int32_t cols, const std::int32_t* values);
// A cell array of cellRows x cellCols whose cell m holds a copy of maps[m].
mxArray* makeMapCells(std::int32_t cellRows, std::int32_t cellCols,
                      const std::vector<FloatBuffer>& maps);
mxArray* makeMapCells(std::int32_t cellRows, std::int32_t cellCols,
                      const std::vector<IntBuffer>& maps);
// A new cellRows x cellCols cell array whose first `count` cells hold new
// zero-filled height x width arrays of the map type, with views of their
// data, so that a kernel writes its results where they are returned.
template <typename T>
struct NewMapCells {
  mxArray* cells = nullptr;
  MapSetOf<MapView<T>> maps;
};
NewMapCells<float> newSingleMapCells(std::int32_t cellRows, std::int32_t cellCols,
                                     std::int32_t count, std::int32_t height, std::int32_t width);
// The same, and a height x width array of the class, with the values left
// unset where the host makes such arrays (Octave, and our own host off
// Windows), else zero-filled: for results the kernel writes in full.
// Zero-filling them on the calling thread took longer than the threads'
// filtering of a large call.
NewMapCells<float> newUnsetSingleMapCells(std::int32_t cellRows, std::int32_t cellCols,
                                          std::int32_t count, std::int32_t height,
                                          std::int32_t width);
mxArray* newUnsetArray(mxClassID classId, std::int32_t rows, std::int32_t cols);
NewMapCells<std::int32_t> newInt32MapCells(std::int32_t cellRows, std::int32_t cellCols,
                                           std::int32_t count, std::int32_t height,
                                           std::int32_t width);
NewMapCells<std::int32_t> newUnsetInt32MapCells(std::int32_t cellRows, std::int32_t cellCols,
                                                std::int32_t count, std::int32_t height,
                                                std::int32_t width);
// A cell array whose cell m holds a column of *columns[m] (several cells may
// name the same values; each gets its own array).
mxArray* makeColumnCells(std::int32_t cellRows, std::int32_t cellCols,
                         const std::vector<const std::vector<std::int32_t>*>& columns);

}  // namespace vx
