// Worker threads of one call: every item once on every thread count, run
// after run on reused stacks; a chunk's failure on the calling thread; runs
// inside a run and from several threads at once; a forked child's runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vx/parallel.hpp"

namespace vx {
namespace {

// Runs parallelFor over `count` items on `threads` threads and says whether
// every item was visited exactly once.
bool coversOnce(std::ptrdiff_t count, std::ptrdiff_t grain, int threads) {
  std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
  parallelFor(count, grain, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t i = begin; i < end; ++i) hits[static_cast<std::size_t>(i)].fetch_add(1);
  });
  for (const auto& hit : hits) {
    if (hit.load() != 1) return false;
  }
  return true;
}

TEST(Parallel, EveryItemOnceWhateverTheThreadCountFromRunToRun) {
  // Growing, shrinking and growing again the threads a run asks for.
  for (const int threads : {1, 2, 7, 3, 15, 2, 15, 1, 9}) {
    for (const std::ptrdiff_t count : {1, 5, 1000, 100003}) {
      EXPECT_TRUE(coversOnce(count, 7, threads)) << threads << " threads, " << count << " items";
    }
  }
}

TEST(Parallel, AChunkFailureReachesTheCallerAndTheNextRunIsWhole) {
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> ran{0};
    EXPECT_THROW(parallelFor(1000, 1, 6,
                             [&](std::ptrdiff_t begin, std::ptrdiff_t) {
                               ran.fetch_add(1);
                               if (begin == 500) throw std::runtime_error("chunk 500");
                             }),
                 std::runtime_error);
    EXPECT_GE(ran.load(), 1);
    EXPECT_TRUE(coversOnce(20000, 3, 6)) << "round " << round;
  }
}

TEST(Parallel, RunsInsideARunAndFromOtherThreadsEachCoverTheirItems) {
  std::atomic<int> wholeInner{0};
  parallelFor(8, 1, 4, [&](std::ptrdiff_t, std::ptrdiff_t) {
    if (coversOnce(5000, 3, 3)) wholeInner.fetch_add(1);
  });
  EXPECT_EQ(wholeInner.load(), 8);

  std::atomic<int> whole{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        if (coversOnce(3000, 5, 5)) whole.fetch_add(1);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(whole.load(), 80);
}

TEST(Parallel, AForkedChildRunsOnThreadsOfItsOwn) {
  ASSERT_TRUE(coversOnce(50000, 5, 6));  // stacks kept for reuse exist now
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(30);  // a child that hangs ends here
    const bool whole = coversOnce(50000, 5, 6) && coversOnce(70000, 3, 8);
    _exit(whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(coversOnce(50000, 5, 6));
}

}  // namespace
}  // namespace vx
