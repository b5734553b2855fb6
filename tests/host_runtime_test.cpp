#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "test_support.hpp"
#include "vx/maps.hpp"

namespace vx::test {
namespace {

// The host is built on first use and kept for the whole run. The module stays loaded between tests
// only because they all share it.
Host& probeHost() {
  static Host host(VX_TEST_MODULE_DIR);
  return host;
}

TEST(HostRuntime, ErrorExitDestroysEverythingTheCallMadeAndKeepsItsConsole) {
  const Array mode = Array::scalar(1);
  // Counted after the mode argument exists, so the difference covers just what the call creates.
  const std::size_t before = liveArrayCount();
  const CallResult r = probeHost().call("vx_HostProbe", {&mode}, 1);
  EXPECT_TRUE(failedWith(r, "probe stopped"));
  EXPECT_EQ(r.console, "before error\n");
  EXPECT_EQ(liveArrayCount(), before);
}

TEST(HostRuntime, ErrorExitCarriesTheIdentifier) {
  const Array plain = Array::scalar(1), formatted = Array::scalar(4), memory = Array::scalar(5);
  const CallResult a = probeHost().call("vx_HostProbe", {&plain}, 1);
  // Mode 1 ends by mexErrMsgTxt, which takes no identifier, so the field stays empty.
  EXPECT_EQ(a.identifier, "");
  const CallResult b = probeHost().call("vx_HostProbe", {&formatted}, 1);
  EXPECT_TRUE(failedWith(b, "stopped at 3 of five"));
  EXPECT_EQ(b.identifier, "vx:probe:guard");
  // Memory that cannot be had inside an entry ends the call as a memory error.
  const CallResult c = probeHost().call("vx_HostProbe", {&memory}, 1);
  EXPECT_TRUE(failedWith(c, "out of memory"));
  EXPECT_EQ(c.identifier, "vx:vx_HostProbe:memory");
}

TEST(HostRuntime, ModuleStaysLoadedBetweenCalls) {
  const Array mode = Array::scalar(2);
  const CallResult first = probeHost().call("vx_HostProbe", {&mode}, 1);
  const CallResult second = probeHost().call("vx_HostProbe", {&mode}, 1);
  ASSERT_TRUE(first.ok && second.ok);
  // Compares the two counts with each other, not with 1 and 2, because other tests in the same run
  // may have called the probe before.
  EXPECT_EQ(doublesOf(second.results[0].get())[0], doublesOf(first.results[0].get())[0] + 1);
}

TEST(HostRuntime, ResultsMoveToTheCallerAndConsoleIsPerCall) {
  const Array mode = Array::scalar(3);
  const std::size_t before = liveArrayCount();
  {
    const CallResult r = probeHost().call("vx_HostProbe", {&mode}, 1);
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.console, "a=1 b=2.50\n");
    const mxArray* cells = r.results[0].get();
    EXPECT_EQ(rowsOf(cells), 2u);
    EXPECT_EQ(colsOf(cells), 3u);
    EXPECT_EQ(int32sOf(cellOf(cells, 5)), std::vector<std::int32_t>{5});
    // Seven arrays: the cell array and its six int32 scalars. They are destroyed with the
    // CallResult at the end of the block.
    EXPECT_EQ(liveArrayCount(), before + 7);
  }
  EXPECT_EQ(liveArrayCount(), before);
}

TEST(HostRuntime, SharedDataIsSeenThroughEveryVariable) {
  const Array a = Array::singles(1, 2, {1, 2});
  const Array b = Array::sharing(a);
  static_cast<float*>(mxGetData(b.get()))[1] = 7;
  EXPECT_EQ(singlesOf(a.get()), (std::vector<float>{1, 7}));
  // A clone has data of its own, so the write through c leaves a unchanged.
  const Array c = a.clone();
  static_cast<float*>(mxGetData(c.get()))[0] = 9;
  EXPECT_EQ(singlesOf(a.get())[0], 1);
}

// A new array reads as zeros also where a destroyed array's memory is handed
// out again: a small one from the heap, a large one from pages of its own
// and then from the heap.
TEST(HostRuntime, NewArraysReadAsZerosWhereverTheirMemoryComesFrom) {
  for (const mwSize count : {mwSize{6}, mwSize{1} << 18}) {
    for (int round = 0; round < 3; ++round) {
      const mwSize dims[] = {count, 1};
      mxArray* array = mxCreateNumericArray(2, dims, mxSINGLE_CLASS, mxREAL);
      auto* values = static_cast<float*>(mxGetData(array));
      EXPECT_EQ(std::count(values, values + count, 0.0f), static_cast<std::ptrdiff_t>(count))
          << count << " values, round " << round;
      std::fill(values, values + count, 3.0f);
      mxDestroyArray(array);
    }
  }
}

#if !defined(_WIN32)
// An unset array has the shape and class asked for and holds what is
// written into it; checked builds set every bit of it first. (The Windows
// interface has no unset creation.)
TEST(HostRuntime, UnsetArraysHoldWhatIsWritten) {
  for (const mwSize count : {mwSize{0}, mwSize{6}, mwSize{1} << 18}) {
    const mwSize dims[] = {count, 2};
    mxArray* array = mxCreateUninitNumericArray(2, dims, mxINT32_CLASS, mxREAL);
    EXPECT_EQ(mxGetClassID(array), mxINT32_CLASS);
    EXPECT_EQ(mxGetM(array), count);
    EXPECT_EQ(mxGetN(array), 2u);
    auto* values = static_cast<std::int32_t*>(mxGetData(array));
#ifndef NDEBUG
    EXPECT_EQ(std::count(values, values + 2 * count, -1), static_cast<std::ptrdiff_t>(2 * count));
#endif
    std::fill(values, values + 2 * count, 5);
    EXPECT_EQ(std::count(values, values + 2 * count, 5), static_cast<std::ptrdiff_t>(2 * count));
    mxDestroyArray(array);
  }
}
#endif

TEST(HostRuntime, MissingModuleIsReported) {
  std::string why;
  EXPECT_FALSE(probeHost().canLoad("vx_NoSuchModule", &why));
  EXPECT_FALSE(why.empty());
}

TEST(Maps, ColumnMajorLayoutAndCellOrder) {
  std::vector<float> values = {0, 1, 2, 3, 4, 5};
  const FloatMap map(values.data(), 3, 2);
  // With 3 rows, row r of column c is element r + 3c: (2, 0) is element 2 and (0, 1) is element 3.
  EXPECT_EQ(map(2, 0), 2);
  EXPECT_EQ(map(0, 1), 3);
  EXPECT_EQ(FloatMap(nullptr, 0, 5).count(), 0);
  // Cell (row 3, column 1) of a 16 x 2 cell array is cell 19.
  const Array cells = Array::cell(16, 2, [] {
    std::vector<Array> v;
    for (int i = 0; i < 32; ++i) v.push_back(Array::scalar(i));
    return v;
  }());
  EXPECT_EQ(doublesOf(cellOf(cells.get(), 3 + 16 * 1))[0], 19);
}

}  // namespace
}  // namespace vx::test
