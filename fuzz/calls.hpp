// Valid calls of every module, small enough to run thousands of times a
// second, for the fuzzers to start from.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "vx/host.hpp"

namespace vx::fuzz {

struct ModuleCall {
  std::vector<Array> args;   // argument i + 1 in args[i]
  int results = 0;           // nargout
  std::set<int> inPlace;     // 1-based positions the module may write into
};

// A fresh valid call of `module` (new arrays each time).
ModuleCall validCall(const std::string& module);

}  // namespace vx::fuzz
