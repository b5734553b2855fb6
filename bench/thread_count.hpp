// Sets VX_NUM_THREADS for one benchmark run and puts back what was there.
#pragma once

#include <cstdlib>
#include <string>

namespace vx::bench {

class ThreadCountScope {
 public:
  explicit ThreadCountScope(long long threads) {
    const char* kept = std::getenv("VX_NUM_THREADS");
    hadValue_ = kept != nullptr;
    if (kept) before_ = kept;
    setenv("VX_NUM_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~ThreadCountScope() {
    if (hadValue_) setenv("VX_NUM_THREADS", before_.c_str(), 1); else unsetenv("VX_NUM_THREADS");
  }
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;

 private:
  bool hadValue_ = false;
  std::string before_;
};

}  // namespace vx::bench
