// Valid calls of every module for the fuzzers.
#include "calls.hpp"

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace vx::fuzz {
namespace {

// Deterministic values in [0, 1), different for every (seed, index).
std::vector<float> values(std::size_t n, std::uint32_t seed, float scale = 1.0f) {
  std::vector<float> out(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (float& v : out) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run; the fuzzer
    // relies on this when it compares a fresh valid call with its stored reference.
    x = x * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly. The largest quotient before
    // scaling is 16777215 / 16777216, still below 1.
    v = scale * static_cast<float>(x >> 8) / 16777216.0f;
  }
  return out;
}

Array map(std::size_t rows, std::size_t cols, std::uint32_t seed, float scale = 1.0f) {
  return Array::singles(rows, cols, values(rows * cols, seed, scale));
}

Array cells(std::size_t rows, std::size_t cols, std::vector<Array> held) {
  return Array::cell(rows, cols, std::move(held));
}

template <typename... A>
std::vector<Array> list(A&&... a) {
  // An initializer list would copy its elements, so the arrays are pushed one by one, in argument
  // order, and temporaries are moved.
  std::vector<Array> v;
  (v.push_back(std::forward<A>(a)), ...);
  return v;
}

Array s(double x) { return Array::scalar(x); }

Array record(std::vector<float> row, std::vector<float> col, std::vector<float> ori) {
  // The length of row sets the size of all six fields, so col and ori must be equally long.
  const std::size_t n = row.size();
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("selectedRow", Array::singles(n, 1, row));
  fields.emplace_back("selectedCol", Array::singles(n, 1, col));
  fields.emplace_back("selectedOri", Array::singles(n, 1, ori));
  fields.emplace_back("selectedScale", Array::singles(n, 1, std::vector<float>(n, 0)));
  fields.emplace_back("selectedLambda", Array::singles(n, 1, std::vector<float>(n, 0.5f)));
  fields.emplace_back("selectedLogZ", Array::singles(n, 1, std::vector<float>(n, 0.25f)));
  return Array::structure(std::move(fields));
}

ModuleCall jointOutline() {
  std::vector<std::int32_t> sr(9), sc(9), so0(9), so1(9);
  for (int k = 0; k < 9; ++k) {
    // The nine pairs cover a 3 x 3 neighbourhood with the first offset running fastest: k = 0
    // gives (-1, -1), k = 1 gives (0, -1) and k = 5 gives (1, 0).
    sr[k] = k % 3 - 1;
    sc[k] = k / 3 - 1;
    so0[k] = 0;
    so1[k] = 1;
  }
  ModuleCall c;
  // The order here fixes the 1-based positions that inPlace names below, so inserting an argument
  // shifts every later number. The 1 x 1 double is position 6, the first two-cell argument 11, and
  // the three offset cell arrays 28 to 30.
  c.args = list(s(2), s(0), s(0), s(2), s(3), Array::doubles(1, 1, {0}), s(-1e9), s(1), s(12), s(12),
                cells(1, 2, list(map(12, 12, 1, 9), map(12, 12, 2, 9))),
                cells(1, 2, list(map(6, 6, 3, 9), map(6, 6, 4, 9))),
                cells(1, 2, list(Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)),
                                 Array::int32s(6, 6, std::vector<std::int32_t>(36, 1)))),
                s(1), cells(2, 2, list(map(5, 5, 5), map(5, 5, 6), map(5, 5, 7), map(5, 5, 8))),
                cells(1, 2, list(map(3, 3, 9), map(3, 3, 10))), s(2), Array::singles(1, 2, {0, 1}),
                Array::singles(1, 2, {0, 10}), Array::singles(1, 2, {0, 1}), map(1, 4, 11), map(1, 4, 12),
                map(1, 4, 13), map(1, 4, 14), map(1, 4, 15), map(12, 12, 16), cells(1, 1, list(map(12, 12, 17))),
                cells(2, 1, list(Array::int32s(9, 1, sr), Array::int32s(9, 1, sr))),
                cells(2, 1, list(Array::int32s(9, 1, sc), Array::int32s(9, 1, sc))),
                cells(2, 1, list(Array::int32s(9, 1, so0), Array::int32s(9, 1, so1))));
  // No result is asked for, so the call's array output can only come through the in-place
  // arguments. A successful call that changes an argument not listed there is reported by the
  // fuzzer, unless a spoiling step made it share data.
  c.results = 0;
  c.inPlace = {6, 11, 12, 13, 21, 22, 23, 24, 25, 26, 27};
  return c;
}

}  // namespace

// Picks the arguments by module name. Branches set results and inPlace only where they differ from
// the defaults of 0 and empty, so a branch without inPlace declares that its module leaves every
// argument untouched.
ModuleCall validCall(const std::string& module) {
  ModuleCall c;
  if (module == "vx_RegionBalance") {
    c.args = list(s(4), s(4), s(2), s(1), s(1), s(1), cells(1, 2, list(map(4, 4, 1), map(4, 4, 2))), s(0.01));
    c.inPlace = {7};
  } else if (module == "vx_ValueBins") {
    // The 5 at position 8 equals the length of the zeroed array at position 9, and the two 3s
    // match the map sides; these must be changed together.
    c.args = list(s(1), s(2), cells(1, 2, list(map(3, 3, 1, 3), map(3, 3, 2, 3))), s(0), s(3), s(3), s(0.25),
                  s(5), Array::zeros(mxSINGLE_CLASS, 1, 5), s(1));
    c.inPlace = {3, 9};
  } else if (module == "vx_PeakPool") {
    c.args = list(s(2), cells(1, 4, list(map(6, 6, 1), map(6, 6, 2), map(6, 6, 3), map(6, 6, 4))), s(1), s(1),
                  s(2));
    c.results = 5;
  } else if (module == "vx_JointOutline") {
    return jointOutline();
  } else if (module == "vx_ShapeWarp") {
    c.args = list(s(0.5), s(1), s(1.5), s(1), map(5, 1, 1, 8), map(5, 1, 2, 8), map(5, 1, 3, 8),
                  map(5, 1, 4, 2), s(8));
    c.results = 4;
  } else if (module == "vx_MatchScore") {
    // The records hold two entries and one, so the call covers cells of unequal length.
    c.args = list(s(2), cells(2, 1, list(map(6, 6, 1), map(6, 6, 2))),
                  cells(2, 1, list(record({0, 1}, {0, 2}, {0, 1}), record({1}, {1}, {1}))), s(1), s(0.1));
    c.results = 1;
  } else if (module == "vx_BestMatch") {
    c.args = list(cells(1, 2, list(Array::int32s(1, 2, {0, 1}), Array::int32s(1, 2, {1, 0}))),
                  cells(1, 2, list(map(6, 6, 1), map(6, 6, 2))), s(0.5), Array::int32s(1, 2, {2, 2}), s(1));
    c.results = 5;
  } else if (module == "vx_MatchPeaks") {
    // In linear order the first two maps are 4 x 4 and the last two 6 x 6, so the sizes differ
    // within one cell array.
    c.args = list(cells(2, 2, list(map(4, 4, 1), map(4, 4, 2), map(6, 6, 3), map(6, 6, 4))), s(2), s(0.1));
    c.results = 1;
  } else if (module == "vx_PatchCut") {
    std::vector<float> rows(9), cols(9);
    for (int k = 0; k < 9; ++k) {
      // These are the same 3 x 3 offsets as in jointOutline, but passed as singles instead of
      // int32 values.
      rows[k] = static_cast<float>(k % 3 - 1);
      cols[k] = static_cast<float>(k / 3 - 1);
    }
    c.args = list(cells(1, 4, list(map(8, 8, 1), map(8, 8, 2), map(8, 8, 3), map(8, 8, 4))), s(3), s(3), s(0.5),
                  s(0), s(1), Array::singles(9, 1, rows), Array::singles(9, 1, cols), s(2), s(2), s(3), s(3));
    c.results = 1;
  } else {
    // An unknown name stops here, so a caller never receives a call with no arguments.
    throw std::invalid_argument("no valid call for " + module);
  }
  return c;
}

}  // namespace vx::fuzz
