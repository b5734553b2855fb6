// Several vx::Host objects in one process over the same module folder share
// each loaded library, and with it the module-level state of the modules that
// keep some (the detection lists of vx_MatchPeaks and vx_BestMatch): calls
// through different hosts must still take turns.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace vx::test {
namespace {

constexpr int kThreads = 4;

struct Workload {
  std::string module;
  std::vector<Array> args;
  int resultCount;
};

Workload matchPeaks() {
  std::vector<std::vector<float>> maps;
  for (std::uint32_t m = 0; m < 6; ++m) maps.push_back(randomSingles(100 * 117, 40 + m, -5, 20));
  Workload w{"vx_MatchPeaks", {}, 1};
  w.args.push_back(singleMapCells(3, 2, 100, 117, maps));
  w.args.push_back(Array::scalar(2));
  w.args.push_back(Array::scalar(10));
  return w;
}

Workload bestMatch() {
  std::vector<std::vector<float>> maps;
  for (std::uint32_t m = 0; m < 3; ++m) maps.push_back(randomSingles(60 * 70, 70 + m, -5, 5));
  std::vector<Array> lists;
  lists.push_back(Array::int32s(1, 2, {1, 2}));
  lists.push_back(Array::int32s(1, 1, {0}));
  lists.push_back(Array::int32s(1, 1, {1}));
  Workload w{"vx_BestMatch", {}, 5};
  w.args.push_back(Array::cell(1, 3, std::move(lists)));
  w.args.push_back(singleMapCells(1, 3, 60, 70, maps));
  w.args.push_back(Array::scalar(0.1));
  w.args.push_back(Array::int32s(3, 1, {20, 25, 30}));
  w.args.push_back(Array::scalar(1));
  return w;
}

CallResult run(Host& host, const Workload& w) {
  std::vector<const mxArray*> raw;
  for (const Array& a : w.args) raw.push_back(a.get());
  return host.call(w.module, raw, w.resultCount);
}

bool sameResults(const CallResult& a, const CallResult& b) {
  if (!a.ok || !b.ok || a.results.size() != b.results.size()) return false;
  for (std::size_t i = 0; i < a.results.size(); ++i) {
    if (!sameContents(a.results[i].get(), b.results[i].get())) return false;
  }
  return true;
}

// Every thread has a host of its own over one edition's folder and calls
// each module with state many times; every result must match a lone call's.
TEST(SeveralHosts, ModulesWithStateServeOneCallAtATimeAcrossHosts) {
  for (const std::string edition : {"edition64", "edition32"}) {
    SCOPED_TRACE(edition);
    const std::vector<Workload> loads = [] {
      std::vector<Workload> v;
      v.push_back(matchPeaks());
      v.push_back(bestMatch());
      return v;
    }();
    std::vector<CallResult> expected;
    {
      Host alone(Host::moduleDirectory(edition));
      for (const Workload& w : loads) {
        expected.push_back(run(alone, w));
        ASSERT_TRUE(succeeded(expected.back()));
      }
    }
    std::atomic<int> wrong[2] = {0, 0};
    std::atomic<int> calls[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Host own(Host::moduleDirectory(edition));
        for (int i = 0; i < 60; ++i) {
          const std::size_t which = static_cast<std::size_t>((i + t) % 2);
          const CallResult r = run(own, loads[which]);
          ++calls[which];
          if (!sameResults(r, expected[which])) ++wrong[which];
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong[0].load(), 0) << "of " << calls[0].load() << " vx_MatchPeaks calls";
    EXPECT_EQ(wrong[1].load(), 0) << "of " << calls[1].load() << " vx_BestMatch calls";
  }
}

// The probe sees directly whether a second call entered it while one was
// inside; hosts are made and destroyed while others call, so a library that
// one host closes stays locked for the hosts still using it.
TEST(SeveralHosts, NoTwoCallsOfOneLibraryOverlapWhateverHostMakesThem) {
  std::atomic<int> overlaps{0}, calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        Host own(VX_TEST_MODULE_DIR);
        const Array mode = Array::scalar(6);
        for (int i = 0; i < 10; ++i) {
          const CallResult r = own.call("vx_HostProbe", {&mode}, 1);
          ASSERT_TRUE(succeeded(r));
          ++calls;
          if (doublesOf(r.results[0].get()).at(0) != 0) ++overlaps;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0) << "of " << calls.load() << " calls";
}

}  // namespace
}  // namespace vx::test
