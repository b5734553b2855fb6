// Worker threads of one call: every item once on every thread count, run
// after run on reused stacks; a chunk's failure on the calling thread; runs
// inside a run and from several threads at once; a forked child's runs; the
// address space that worker stacks take during and after a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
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

// The address space the process holds (VmSize), read without allocating.
std::size_t addressSpaceBytes() {
  char text[64] = {};
  const int file = open("/proc/self/statm", O_RDONLY);
  if (file < 0) return 0;
  const ssize_t got = read(file, text, sizeof text - 1);
  close(file);
  return got > 0
             ? std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))
             : 0;
}

struct StackUse {
  std::size_t during = 0;  // address space with every worker started
  int threads = 0;         // threads that ran a chunk
};

// A run on `threads` threads where each started worker waits in its first
// chunk until the calling thread, which starts them all before it takes a
// chunk itself, has seen them all there: the address space is then at its
// peak.
StackUse runWithEveryWorkerStarted(int threads) {
  StackUse use;
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> entered{0};
  parallelFor(threads, 1, threads, [&](std::ptrdiff_t, std::ptrdiff_t) {
    std::unique_lock<std::mutex> lock(mutex);
    if (std::this_thread::get_id() == caller) {
      if (!open) {
        // Workers started last may still be on their way to a chunk.
        for (int seen = -1, waits = 0; seen != entered.load() && waits < 250; ++waits) {
          seen = entered.load();
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          lock.lock();
        }
        use.during = addressSpaceBytes();
        use.threads = entered.load() + 1;
        open = true;
        released.notify_all();
      }
      return;
    }
    entered.fetch_add(1);
    released.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  });
  return use;
}

TEST(Parallel, WorkerStacksAreSmallFewAreKeptAndTheyStayWithinTheAddressSpaceLimit) {
  // In a child, whose address-space limit does not reach the other tests.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(60);
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::size_t before = addressSpaceBytes();
    const StackUse many = runWithEveryWorkerStarted(1024);
    const std::size_t after = addressSpaceBytes();
    EXPECT_EQ(many.threads, 1024);
    // Under 1 MB per worker while they run; no more kept than there are CPUs.
    EXPECT_LE(many.during - before, 1023 * kMiB)
        << "during " << many.during << ", before " << before;
    EXPECT_LE(after - before, static_cast<std::size_t>(usableCpus()) * kMiB + 16 * kMiB)
        << "after " << after << ", before " << before;
    EXPECT_TRUE(coversOnce(100000, 7, 1024));

    // Under an address-space limit, the stacks take at most a sixteenth of
    // it. (Not where the process already holds terabytes, as the address
    // sanitizer's shadow memory does: no limit above that binds.)
    if (after < 64 * 1024 * kMiB) {
      const struct rlimit limit = {after + 512 * kMiB, after + 512 * kMiB};
      EXPECT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
      const std::size_t limited = addressSpaceBytes();
      const StackUse few = runWithEveryWorkerStarted(1024);
      EXPECT_GE(few.threads, 8);
      EXPECT_LT(few.threads, 1024);
      EXPECT_LE(few.during - limited, limit.rlim_cur / 16)
          << "during " << few.during << ", before " << limited;
      EXPECT_TRUE(coversOnce(100000, 7, 1024));
    }
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vx
