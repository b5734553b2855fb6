#include "vx/parallel.hpp"

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <link.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

int usableCpus() {
#if defined(__linux__)
  // The processors this process may run on, which a container or taskset
  // may make fewer than the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

namespace {

// Chunks handed out in order from one counter; the first failure stops
// further chunks from starting and is kept for the calling thread.
class ChunkRun {
 public:
  ChunkRun(std::ptrdiff_t count, std::ptrdiff_t grain,
           const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body)
      : count_(count), grain_(grain), body_(body) {}

  void work() noexcept {
    while (!failed_.load(std::memory_order_relaxed)) {
      const std::ptrdiff_t begin = next_.fetch_add(grain_, std::memory_order_relaxed);
      if (begin >= count_) return;
      try {
        body_(begin, std::min(count_, begin + grain_));
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
      }
    }
  }
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const std::ptrdiff_t count_;
  const std::ptrdiff_t grain_;
  const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body_;
  std::atomic<std::ptrdiff_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr failure_;
};

#if !defined(_WIN32)
#if defined(__linux__)
// What the thread library puts at the top of a stack it is handed besides
// the thread's frames: the thread-local variables of every object loaded so
// far (objects loaded later get theirs elsewhere).
std::size_t threadLocalBytes() {
  std::size_t total = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* sum) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& header = info->dlpi_phdr[i];
          if (header.p_type == PT_TLS)
            *static_cast<std::size_t*>(sum) += header.p_memsz + header.p_align;
        }
        return 0;
      },
      &total);
  return total;
}
#else
std::size_t threadLocalBytes() { return 0; }
#endif

// Worker stacks kept from one run to the next. When a thread whose stack the
// thread library made ends, the library gives the stack's used pages back,
// and each time every CPU that ran the process is interrupted to flush its
// address cache; with a dozen workers per parallel section that costs more
// than a small call's whole work. A stack handed to the library is left as
// it is, so the workers run on stacks of this cache.
//
// The stacks are sized to what the loops need: no worker of any module went
// deeper than 36 kB in the tests (thread-local variables included), and each
// stack has 256 kB for the loops besides the thread library's share. At most
// as many stacks as the process has CPUs (what a run at the default thread
// count uses) are kept between runs; others are given back as their threads
// end. All the stacks of this cache at once, running and kept, stay within a
// sixteenth of the process's address-space limit (RLIMIT_AS): a run that
// would pass it starts fewer threads, which gives the same results.
class StackCache {
 public:
  static constexpr std::size_t kLoopBytes = std::size_t{256} << 10;
  static constexpr std::size_t kThreadLibraryBytes = std::size_t{64} << 10;
  static constexpr std::size_t kGuardBytes = std::size_t{64} << 10;
  static constexpr rlim_t kShareOfAddressSpace = 16;

  StackCache() : stackBytes_(pickStackBytes()), mostKept_(static_cast<std::size_t>(usableCpus())) {
    free_.reserve(mostKept_);
  }
  ~StackCache() {
    for (void* stack : free_) unmap(stack);
  }
  std::size_t stackBytes() const { return stackBytes_; }
  // A stack of stackBytes() above a guard that no access may pass; null when
  // none can be had.
  void* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      void* stack = free_.back();
      free_.pop_back();
      return stack;
    }
    const std::size_t blockBytes = stackBytes_ + kGuardBytes;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (held_ + 1) * blockBytes > limit.rlim_cur / kShareOfAddressSpace) {
      return nullptr;
    }
    void* block = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    if (mprotect(block, kGuardBytes, PROT_NONE) != 0) {
      munmap(block, blockBytes);
      return nullptr;
    }
    ++held_;
    return static_cast<char*>(block) + kGuardBytes;
  }
  // Keeps a stack whose thread has been joined, or gives it back when as
  // many are kept as the process has CPUs.
  void give(void* stack) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < mostKept_) {
      free_.push_back(stack);  // within the capacity reserved: no allocation
      return;
    }
    unmap(stack);
    --held_;
  }

 private:
  static std::size_t pickStackBytes() {
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    const long least = sysconf(_SC_THREAD_STACK_MIN);
    std::size_t bytes = kLoopBytes + kThreadLibraryBytes + threadLocalBytes();
    if (least > 0) bytes = std::max(bytes, static_cast<std::size_t>(least));
    const auto pageBytes = static_cast<std::size_t>(page);
    return (bytes + pageBytes - 1) / pageBytes * pageBytes;
  }
  void unmap(void* stack) const {
    munmap(static_cast<char*>(stack) - kGuardBytes, stackBytes_ + kGuardBytes);
  }

  const std::size_t stackBytes_;
  const std::size_t mostKept_;
  std::mutex mutex_;
  std::vector<void*> free_;
  std::size_t held_ = 0;  // mapped stacks, running and kept
};

StackCache& stacks() {
  static StackCache cache;
  return cache;
}

void* runChunks(void* run) {
  static_cast<ChunkRun*>(run)->work();
  return nullptr;
}

// A started thread on a stack of the cache.
struct StartedThread {
  pthread_t thread;
  void* stack;
};

// Starts a thread running entry(argument) on a stack of the cache; false
// when no stack or thread can be had.
bool startThread(void* (*entry)(void*), void* argument, StartedThread& started) {
  void* stack = stacks().take();
  if (stack == nullptr) return false;
  pthread_attr_t attributes;
  bool made = pthread_attr_init(&attributes) == 0;
  pthread_t thread{};
  made = made && pthread_attr_setstack(&attributes, stack, stacks().stackBytes()) == 0 &&
         pthread_create(&thread, &attributes, entry, argument) == 0;
  pthread_attr_destroy(&attributes);
  if (!made) {
    stacks().give(stack);
    return false;
  }
  started = {thread, stack};
  return true;
}

// Threads that wait between runs for the next one, so that a run does not
// start and join threads of its own. A run wakes them and works itself; it
// then waits only for the workers that joined it while chunks were left,
// never for one that the scheduler had not yet woken (on a busy machine a
// thread may wait milliseconds for a CPU, longer than a small call's whole
// work, and a run that joined every thread it started waited for each).
// One run at a time uses the pool; a run that finds it busy (a run inside a
// chunk, or another thread's), or that runs in a forked child (which has
// none of the parent's threads), starts threads of its own as before.
// Which thread runs a chunk never changes a result: chunks are handed out
// in order from one counter however many threads take them.
class WorkerPool {
 public:
  // At most as many waiting threads as the process has CPUs, one fewer
  // for the calling thread.
  // The stack cache is made first so that it is destroyed after the pool.
  WorkerPool() : owner_(getpid()), mostWorkers_(std::max(usableCpus() - 1, 0)) { stacks(); }
  // Ends and joins the waiting threads (when a module is unloaded, before
  // their code goes). A forked child has none of them: it leaves all as is.
  ~WorkerPool() {
    if (getpid() != owner_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (const StartedThread& worker : workers_) {
      pthread_join(worker.thread, nullptr);
      stacks().give(worker.stack);
    }
  }

  // Runs `run` on the calling thread and up to `helpers` waiting threads;
  // returns how many helpers it could not give (0 when all were given),
  // -1 when the pool could not take the run at all.
  std::ptrdiff_t runOn(ChunkRun& run, std::ptrdiff_t helpers) {
    // A forked child asks before the lock: a parent's worker may have held
    // it at the fork (waking to find no seat left), and in the child no
    // thread would ever free it.
    if (getpid() != owner_) return -1;
    std::unique_lock<std::mutex> lock(mutex_);
    if (busy_) return -1;
    busy_ = true;
    const std::ptrdiff_t wanted = std::min<std::ptrdiff_t>(helpers, mostWorkers_);
    while (static_cast<std::ptrdiff_t>(workers_.size()) < wanted) {
      StartedThread worker{};
      if (!startThread(waitForRuns, this, worker)) break;
      workers_.push_back(worker);
    }
    const std::ptrdiff_t given =
        std::min<std::ptrdiff_t>(wanted, static_cast<std::ptrdiff_t>(workers_.size()));
    job_ = &run;
    seats_ = given;
    ++generation_;
    lock.unlock();
    if (given > 0) wake_.notify_all();
    return helpers - given;
  }
  // After the calling thread's own work(): no worker joins the run any
  // more; waits for those inside it to leave.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = nullptr;
    seats_ = 0;
    left_.wait(lock, [this] { return inside_ == 0; });
    busy_ = false;
  }

 private:
  static void* waitForRuns(void* pool) {
    static_cast<WorkerPool*>(pool)->serve();
    return nullptr;
  }
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t served = 0;  // the last run this worker joined
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (seats_ > 0 && generation_ != served); });
      if (stopping_) return;
      served = generation_;
      --seats_;
      ++inside_;
      ChunkRun* job = job_;
      lock.unlock();
      job->work();
      lock.lock();
      if (--inside_ == 0) left_.notify_all();
    }
  }

  const pid_t owner_;
  const std::ptrdiff_t mostWorkers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a run for the workers, or the end
  std::condition_variable left_;  // the last worker left a run
  std::vector<StartedThread> workers_;
  ChunkRun* job_ = nullptr;
  std::ptrdiff_t seats_ = 0;   // workers the current run still takes
  std::ptrdiff_t inside_ = 0;  // workers inside a run
  std::uint64_t generation_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
};

WorkerPool& pool() {
  static WorkerPool workers;
  return workers;
}

// Runs `run` on the calling thread, the pool's waiting threads and, for
// helpers the pool cannot give, threads started for this run, and joins
// them.
void runOnWorkers(ChunkRun& run, std::ptrdiff_t helpers) {
  const std::ptrdiff_t missing = pool().runOn(run, helpers);
  const std::ptrdiff_t toStart = missing < 0 ? helpers : missing;
  std::vector<StartedThread> started;
  started.reserve(static_cast<std::size_t>(toStart));
  for (std::ptrdiff_t w = 0; w < toStart; ++w) {
    // A thread that cannot be started leaves its share to the others.
    StartedThread worker{};
    if (!startThread(runChunks, &run, worker)) break;
    started.push_back(worker);
  }
  run.work();
  if (missing >= 0) pool().finish();
  for (const StartedThread& worker : started) {
    pthread_join(worker.thread, nullptr);
    stacks().give(worker.stack);
  }
}
#else
void runOnWorkers(ChunkRun& run, std::ptrdiff_t helpers) {
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(helpers));
  for (std::ptrdiff_t w = 0; w < helpers; ++w) {
    // A thread that cannot be started leaves its share to the others.
    try {
      started.emplace_back([&run] { run.work(); });
    } catch (...) {
      break;
    }
  }
  run.work();
  for (std::thread& worker : started) worker.join();
}
#endif

}  // namespace

int threadsFor(const RunSettings& run, double work, double leastPerThread) {
  const int most = std::max(run.threads, 1);
  if (!(work >= leastPerThread * 2.0)) return 1;
  const double worth = work / leastPerThread;
  return worth >= most ? most : static_cast<int>(worth);
}

void parallelFor(std::ptrdiff_t count, std::ptrdiff_t grain, int threads,
                 const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body) {
  if (count <= 0) return;
  grain = std::max<std::ptrdiff_t>(grain, 1);
  const std::ptrdiff_t chunks = (count + grain - 1) / grain;
  const std::ptrdiff_t workers = std::min<std::ptrdiff_t>(std::max(threads, 1), chunks);
  if (workers <= 1) {
    for (std::ptrdiff_t begin = 0; begin < count; begin += grain) {
      body(begin, std::min(count, begin + grain));
    }
    return;
  }
  ChunkRun run(count, grain, body);
  runOnWorkers(run, workers - 1);
  run.rethrowFailure();
}

// The compiler's CPU check also asks whether the system saves the wider
// registers on a thread switch, so a path it reports can run.
bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

bool cpuHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return cpuHasAvx2() && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("avx512bw") != 0;
#else
  return false;
#endif
}

bool cpuHas(InstructionSet instructions) {
  switch (instructions) {
    case InstructionSet::kBaseline:
      return true;
    case InstructionSet::kAvx2:
      return cpuHasAvx2();
    case InstructionSet::kAvx512:
      return cpuHasAvx512();
  }
  return false;
}

InstructionSet bestInstructionSet() {
  if (cpuHasAvx512()) return InstructionSet::kAvx512;
  return cpuHasAvx2() ? InstructionSet::kAvx2 : InstructionSet::kBaseline;
}

const char* instructionSetName(InstructionSet instructions) {
  switch (instructions) {
    case InstructionSet::kBaseline:
      return "sse2";
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kAvx512:
      return "avx512";
  }
  return "?";
}

RunSettings machineSettings() { return RunSettings{usableCpus(), bestInstructionSet()}; }

}  // namespace vx
