// Every module the build found, called through the driver: its valid call
// (the one the fuzzers start from) succeeds in both editions and writes only
// where the module writes in place, and a call without arguments fails with
// the module's argument identifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "calls.hpp"
#include "test_support.hpp"

namespace vx::test {
namespace {

std::vector<std::string> moduleNames() {
  std::vector<std::string> names;
  std::istringstream list(VX_MODULE_NAMES);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

TEST(ModuleCalls, TheBuildFoundTheModules) { EXPECT_GE(moduleNames().size(), 9u); }

TEST(ModuleCalls, EachValidCallSucceedsAndWritesOnlyInPlace) {
  for (const std::string& module : moduleNames()) {
    for (const char* edition : {"edition64", "edition32"}) {
      const fuzz::ModuleCall call = fuzz::validCall(module);
      std::vector<Array> before;
      std::vector<const mxArray*> args;
      for (const Array& a : call.args) {
        before.push_back(a.clone());
        args.push_back(a.get());
      }
      const CallResult r = hostFor(edition).call(module, args, call.results);
      ASSERT_TRUE(r.ok) << module << ", " << edition << ": " << r.error;
      // A call asking for no results still has the host's one slot.
      EXPECT_EQ(r.results.size(), static_cast<std::size_t>(std::max(call.results, 1))) << module;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (call.inPlace.count(static_cast<int>(i + 1)) > 0) continue;
        EXPECT_TRUE(sameContents(args[i], before[i].get())) << module << " wrote into argument " << i + 1;
      }
    }
  }
}

TEST(ModuleCalls, NoArgumentsIsAnArgumentError) {
  for (const std::string& module : moduleNames()) {
    const CallResult r = defaultHost().call(module, std::vector<const mxArray*>{}, 0);
    EXPECT_FALSE(r.ok) << module;
    EXPECT_EQ(r.identifier, "vx:" + module + ":argument") << module << ": " << r.error;
  }
}

}  // namespace
}  // namespace vx::test
