// Windows only: the plug-ins in a process that has already loaded another
// copy of the compiler's runtime, and settings the host changes during a
// session. Run by tools/test-windows.sh in Wine, as
//   windows_plugin_check.exe <path of a runtime DLL to load first>
// The DLL is loaded before any plug-in, as another MinGW-built plug-in or
// toolbox of the host session would have loaded it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.hpp"
#include "vx/budget.hpp"
#include "vx/run_settings.hpp"

namespace vx::test {
namespace {

std::string foreignRuntime;

CallResult pool(const Array& numOrient, const Array& maps) {
  const Array one = Array::scalar(1);
  return defaultHost().call("vx_PeakPool", {&numOrient, &maps, &one, &one, &one}, 5);
}

Array goodMaps() {
  return singleMapCells(1, 2, 4, 4, {randomSingles(16, 1, 0, 1), randomSingles(16, 2, 0, 1)});
}

TEST(OtherRuntimeLoaded, ErrorsReachTheHostsErrorExit) {
  ASSERT_NE(GetModuleHandleA(foreignRuntime.c_str()), nullptr)
      << foreignRuntime << " is not loaded";
  struct Case {
    const char* what;
    CallResult result;
    const char* identifier;
  };
  std::vector<Array> mixed;
  mixed.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  mixed.push_back(Array::doubles(2, 2, {1, 2, 3, 4}));
  const Array doubleCell = Array::cell(1, 2, std::move(mixed));
  const Array maps = goodMaps();
  Case cases[] = {
      {"class error", pool(Array::scalar(1), doubleCell), "vx:vx_PeakPool:class"},
      {"range error", pool(Array::scalar(1e10), maps), "vx:vx_PeakPool:range"},
      {"memory budget", (setEnvironment("VX_MAX_BYTES", "100"), pool(Array::scalar(2), maps)),
       "vx:vx_PeakPool:memory"},
  };
  setEnvironment("VX_MAX_BYTES", nullptr);
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.ok) << c.what;
    EXPECT_EQ(c.result.identifier, c.identifier) << c.what << ": " << c.result.error;
  }
  EXPECT_EQ(cases[0].result.error, "warning !! single precision required.");
  // An allocation that fails inside the plug-in (std::bad_alloc).
  Host probes(VX_TEST_MODULE_DIR);
  const Array mode = Array::scalar(5);
  const CallResult outOfMemory = probes.call("vx_HostProbe", {&mode}, 1);
  EXPECT_TRUE(failedWith(outOfMemory, "out of memory"));
  EXPECT_EQ(outOfMemory.identifier, "vx:vx_HostProbe:memory");
  // And the plug-ins go on working.
  EXPECT_TRUE(succeeded(pool(Array::scalar(2), maps)));
}

// Set as a host sets them during a session: in the process's environment,
// which the C library's getenv does not see.
void setForSession(const char* name, const char* value) {
  ASSERT_TRUE(SetEnvironmentVariableA(name, value));
}

TEST(SessionEnvironment, SettingsTakeEffectAtTheNextCall) {
  const Array maps = goodMaps();
  setForSession("VX_MAX_BYTES", "100");
  const CallResult refused = pool(Array::scalar(2), maps);
  EXPECT_EQ(refused.identifier, "vx:vx_PeakPool:memory") << refused.error;
  EXPECT_NE(refused.error.find("the limit is 100 bytes"), std::string::npos) << refused.error;
  EXPECT_EQ(memoryLimit(), 100.0);
  setForSession("VX_MAX_BYTES", nullptr);
  EXPECT_TRUE(succeeded(pool(Array::scalar(2), maps)));
  EXPECT_EQ(memoryLimit(), defaultMemoryLimit());

  const RunSettings machine = machineSettings();
  setForSession("VX_NUM_THREADS", "3");
  EXPECT_EQ(runSettings().threads, 3);
  setForSession("VX_NUM_THREADS", "5");
  EXPECT_EQ(runSettings().threads, 5);
  setForSession("VX_NUM_THREADS", nullptr);
  EXPECT_EQ(runSettings().threads, machine.threads);

  setForSession("VX_SIMD", "sse2");
  EXPECT_EQ(runSettings().instructions, InstructionSet::kBaseline);
  setForSession("VX_SIMD", nullptr);
  EXPECT_EQ(runSettings().instructions, machine.instructions);
}

}  // namespace
}  // namespace vx::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows_plugin_check <runtime DLL to load first>\n");
    return 2;
  }
  if (LoadLibraryA(argv[1]) == nullptr) {
    std::fprintf(stderr, "windows_plugin_check: cannot load %s\n", argv[1]);
    return 2;
  }
  vx::test::foreignRuntime = argv[1];
  return RUN_ALL_TESTS();
}
