// Worker threads inside one module call, and the instruction set its loops
// run with.
//
// Workers only compute: they never touch the host interface, and every one
// is joined before parallelFor returns, also when a chunk throws. The first
// exception of any chunk (a failing allocation, say) is rethrown on the
// calling thread after the join, where the entry turns it into the usual
// host error; results are then not handed to the caller.
#pragma once

#include <cstddef>
#include <functional>

namespace vx {

// The loops a kernel runs: the SSE2 baseline, AVX2, or AVX-512 (F and BW).
// Each path includes the ones before it: a module with no 512-bit loops of
// its own runs its AVX2 loops on the AVX-512 path.
enum class InstructionSet { kBaseline, kAvx2, kAvx512 };

// What one call may use: how many threads, and which loops. Kernels take it
// as an input and never read the environment; the binding makes it once per
// call (vx::runSettings() in binding.hpp). Made by default it is one thread
// with the baseline loops.
struct RunSettings {
  int threads = 1;
  InstructionSet instructions = InstructionSet::kBaseline;
  // AVX2 loops may run: the AVX2 path or the AVX-512 path.
  bool avx2() const { return instructions >= InstructionSet::kAvx2; }
  bool avx512() const { return instructions == InstructionSet::kAvx512; }
};

// The CPUs this process may run on (at least 1).
int usableCpus();
// Whether the CPU, and the system's saving of its registers, allow a path.
bool cpuHasAvx2();
bool cpuHasAvx512();
bool cpuHas(InstructionSet instructions);
// The widest path the CPU has: AVX-512, else AVX2, else the baseline.
InstructionSet bestInstructionSet();
// The name VX_SIMD gives a path: "sse2", "avx2" or "avx512".
const char* instructionSetName(InstructionSet instructions);
// Every usable CPU and the best loops: what a call runs with when the
// environment sets nothing.
RunSettings machineSettings();

// The threads worth starting for `work` units when each thread should get
// at least `leastPerThread` of them: between 1 and run.threads. Starting a
// thread costs more than a small call's whole work.
int threadsFor(const RunSettings& run, double work, double leastPerThread);

// Runs body(begin, end) over [0, count) in chunks of at most `grain` items
// (grain >= 1), on up to `threads` threads including the calling one.
// Workers run on stacks of 256 kB (besides the thread library's share), so a
// body keeps large arrays on the heap; fewer threads start where the
// process's address-space limit leaves no room for their stacks.
// Chunks are disjoint and cover the range once; with one thread, or when the
// range is a single chunk, everything runs on the calling thread in order.
void parallelFor(std::ptrdiff_t count, std::ptrdiff_t grain, int threads,
                 const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body);

}  // namespace vx
