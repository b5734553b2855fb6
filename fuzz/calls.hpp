// Valid calls of every module, small enough to run thousands of times a
// second, for the fuzzers to start from. Each module states its own in
// vx_<Name>/tests/valid_call.cpp as vx_<Name>::validCall(); validCall()
// finds it by name through the module list (valid_calls.cpp.in) and sets
// the results and the written arguments from the module's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vx/host.hpp"

namespace vx::fuzz {

struct ModuleCall {
  std::vector<Array> args;  // argument i + 1 in args[i]
  int results = 0;          // nargout
  std::set<int> inPlace;    // 1-based positions the module may write into
};

// A fresh valid call of `module` (new arrays each time).
ModuleCall validCall(const std::string& module);

// Pieces of valid calls.
// Deterministic values in [0, scale), different for every (seed, index).
std::vector<float> values(std::size_t n, std::uint32_t seed, float scale = 1.0f);
// A rows x cols single array of values(rows * cols, seed, scale).
Array map(std::size_t rows, std::size_t cols, std::uint32_t seed, float scale = 1.0f);
Array cells(std::size_t rows, std::size_t cols, std::vector<Array> held);
Array s(double x);
// A template record with the given rows, columns and orientations; scale 0,
// lambda 0.5, logZ 0.25.
Array record(std::vector<float> row, std::vector<float> col, std::vector<float> ori);

template <typename... A>
std::vector<Array> list(A&&... a) {
  std::vector<Array> v;
  (v.push_back(std::forward<A>(a)), ...);
  return v;
}

}  // namespace vx::fuzz
