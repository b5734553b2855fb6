// Reading a call's arguments in their order with the contract's class tests
// first.
//
// The class tests of a module decide the message of a bad call: the first
// array, in the order of reading, that fails its test. No other failure found
// while reading may come before them: an argument that is missing or not a
// cell array, a scalar that fits no 32-bit integer, a size beyond 32 bits.
// The reader keeps the first such failure, goes on with a stand-in (0, no
// array, no cells), and finish() raises it once every class test has had its
// turn. A failing class test ends the call at once. After finish() the entry
// makes its safety checks through Entry, in the order it reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"

namespace vx {

// One cell argument as read: the arrays of the cells taken, at their linear
// index; null for an empty cell, a cell not taken, or one the cell array
// does not have.
struct TakenCells {
  CellArgument cells;     // its argument is set even when not readable
  bool readable = false;  // it was a cell array
  std::vector<const mxArray*> arrays;

  const mxArray* at(std::int64_t m) const {
    return m >= 0 && m < static_cast<std::int64_t>(arrays.size()) ? vx::at(arrays, m) : nullptr;
  }
};

class ArgumentReader {
 public:
  explicit ArgumentReader(const Entry& entry) : entry_(entry) {}

  // Runs one read of Entry; a failure of it is kept and the read yields `fallback`.
  template <typename T, typename Read>
  T deferring(Read&& read, T fallback) {
    try {
      return read();
    } catch (const EntryFailure& failure) {
      if (!deferred_) deferred_ = failure;
      return fallback;
    }
  }

  // A number read as the module's table says: a double (Read::kReal), a
  // float (Read::kSingle) or a 32-bit integer (rounded, truncated, or
  // truncated after rounding to single).
  template <const Argument& A>
  auto number() {
    static_assert(isNumber(A.read), "the table reads this argument as an array");
    if constexpr (A.read == Read::kReal) {
      return deferring([&] { return entry_.real(A); }, 0.0);
    } else if constexpr (A.read == Read::kSingle) {
      return deferring([&] { return entry_.single(A); }, 0.0f);
    } else if constexpr (A.read == Read::kRounded) {
      return deferring([&] { return entry_.rounded(A); }, std::int32_t{0});
    } else if constexpr (A.read == Read::kTruncated) {
      return deferring([&] { return entry_.truncated(A); }, std::int32_t{0});
    } else {
      return deferring([&] { return entry_.singleTruncated(A); }, std::int32_t{0});
    }
  }

  // An array argument, or null when it is missing.
  const mxArray* array(const Argument& argument) {
    return deferring([&] { return entry_.argument(argument); },
                     static_cast<const mxArray*>(nullptr));
  }
  // An array argument and its class test.
  const mxArray* classTested(const Argument& argument, mxClassID required, const char* message) {
    const mxArray* taken = array(argument);
    entry_.testClass(taken, required, message);
    return taken;
  }
  std::int32_t elementsOf(const Argument& argument, const mxArray* array) {
    if (array == nullptr) return 0;
    return deferring([&] { return entry_.elementsOf(argument, array); }, std::int32_t{0});
  }

  // A cell argument, not yet taken.
  TakenCells cells(const Argument& argument) {
    TakenCells taken;
    taken.cells.argument = argument;
    taken.readable = deferring(
        [&] {
          taken.cells = entry_.cellArgument(argument);
          return true;
        },
        false);
    return taken;
  }

  // Takes cells 0..count-1 in linear order, each class-tested as it is taken
  // (after each(index, cell), when given).
  void take(TakenCells& taken, std::int64_t count, mxClassID required, const char* message) {
    takeCrosswise(taken, count, 1, required, message);
  }
  template <typename Each>
  void take(TakenCells& taken, std::int64_t count, mxClassID required, const char* message,
            Each&& each) {
    takeCrosswise(taken, count, 1, required, message, std::forward<Each>(each));
  }

  // Takes cell fast + fastCount * slow for fast = 0..fastCount-1 (outer) and
  // slow = 0..slowCount-1 (inner), calling each(index, cell) on it before
  // its class test.
  template <typename Each>
  void takeCrosswise(TakenCells& taken, std::int64_t fastCount, std::int64_t slowCount,
                     mxClassID required, const char* message, Each&& each) {
    if (!taken.readable || fastCount <= 0 || slowCount <= 0) return;
    const auto held = static_cast<std::int64_t>(mxGetNumberOfElements(taken.cells.cells));
    const std::int64_t used = std::min({fastCount * slowCount, held, std::int64_t{INT32_MAX}});
    taken.arrays.assign(static_cast<std::size_t>(used), nullptr);
    for (std::int64_t fast = 0; fast < fastCount && fast < used; ++fast) {
      for (std::int64_t slow = 0; slow < slowCount; ++slow) {
        const std::int64_t index = fast + fastCount * slow;
        if (index >= used) break;
        const mxArray* cell = entry_.cellAt(taken.cells, static_cast<std::int32_t>(index));
        each(index, cell);
        entry_.testClass(cell, required, message);
        vx::at(taken.arrays, index) = cell;
      }
    }
  }
  void takeCrosswise(TakenCells& taken, std::int64_t fastCount, std::int64_t slowCount,
                     mxClassID required, const char* message) {
    takeCrosswise(taken, fastCount, slowCount, required, message,
                  [](std::int64_t, const mxArray*) {});
  }

  // Raises the first failure kept while reading, if there was one.
  void finish() const {
    if (deferred_) throw *deferred_;
  }

 private:
  const Entry& entry_;
  std::optional<EntryFailure> deferred_;
};

}  // namespace vx
