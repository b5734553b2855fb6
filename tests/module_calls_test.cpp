// Every module the build found, called through the driver with its valid
// call (the one the fuzzers start from): the call has every argument of the
// module's table, succeeds in both editions and writes only where the table
// says the module writes; a call cut short before any argument fails naming
// that argument as the table does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls.hpp"
#include "module_tables.hpp"
#include "test_support.hpp"

namespace vx::test {
namespace {

std::vector<const mxArray*> firstArguments(const fuzz::ModuleCall& call, std::size_t count) {
  std::vector<const mxArray*> args;
  for (std::size_t i = 0; i < count; ++i) args.push_back(call.args[i].get());
  return args;
}

TEST(ModuleCalls, TheBuildFoundTheModules) { EXPECT_GE(std::size(kModuleTables), 9u); }

TEST(ModuleCalls, EachValidCallHasEveryArgumentOfTheTable) {
  for (const ModuleTable& table : kModuleTables) {
    EXPECT_EQ(fuzz::validCall(table.module).args.size(), table.count) << table.module;
  }
}

TEST(ModuleCalls, EachValidCallSucceedsAndWritesOnlyInPlace) {
  for (const ModuleTable& table : kModuleTables) {
    for (const char* edition : {"edition64", "edition32"}) {
      const fuzz::ModuleCall call = fuzz::validCall(table.module);
      std::vector<Array> before;
      for (const Array& a : call.args) before.push_back(a.clone());
      const std::vector<const mxArray*> args = firstArguments(call, call.args.size());
      const CallResult r = hostFor(edition).call(table.module, args, call.results);
      ASSERT_TRUE(r.ok) << table.module << ", " << edition << ": " << r.error;
      // A call asking for no results still has the host's one slot.
      EXPECT_EQ(r.results.size(), static_cast<std::size_t>(std::max(call.results, 1)))
          << table.module;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (call.inPlace.count(static_cast<int>(i + 1)) > 0) continue;
        EXPECT_TRUE(sameContents(args[i], before[i].get()))
            << table.module << " wrote into argument " << i + 1;
      }
    }
  }
}

TEST(ModuleCalls, ACallCutShortNamesTheFirstMissingArgument) {
  for (const ModuleTable& table : kModuleTables) {
    const fuzz::ModuleCall call = fuzz::validCall(table.module);
    for (std::size_t given = 0; given < table.count && given < call.args.size(); ++given) {
      const Argument& missing = table.arguments[given];
      const CallResult r =
          defaultHost().call(table.module, firstArguments(call, given), call.results);
      EXPECT_EQ(r.identifier, "vx:" + std::string(table.module) + ":argument")
          << table.module << ": " << r.error;
      EXPECT_TRUE(failedMentioning(r, {"argument " + std::to_string(missing.position) + " (" +
                                       missing.name + "): expected an argument"}))
          << table.module << " with " << given << " arguments";
    }
  }
}

}  // namespace
}  // namespace vx::test
