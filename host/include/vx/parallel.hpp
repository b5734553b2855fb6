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

// The number of threads a call may use: VX_NUM_THREADS when it holds a
// positive integer, otherwise the CPUs this process may run on. Read at
// every call, so a change of the environment takes effect at the next one.
int threadCount();

// The threads worth starting for `work` units when each thread should get
// at least `leastPerThread` of them: between 1 and threadCount(). Starting a
// thread costs more than a small call's whole work.
int threadsFor(double work, double leastPerThread);

// Runs body(begin, end) over [0, count) in chunks of at most `grain` items
// (grain >= 1), on up to threadCount() threads including the calling one.
// Chunks are disjoint and cover the range once; with one thread, or when the
// range is a single chunk, everything runs on the calling thread in order.
void parallelFor(std::ptrdiff_t count, std::ptrdiff_t grain,
                 const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body);

// The same over [0, count) with `threads` workers fixed by the caller, so a
// test can pin the count it checks.
void parallelFor(std::ptrdiff_t count, std::ptrdiff_t grain, int threads,
                 const std::function<void(std::ptrdiff_t, std::ptrdiff_t)>& body);

// The loops a kernel runs: the SSE2 baseline, or AVX2 when the CPU has it.
// VX_SIMD=sse2 in the environment forces the baseline; read at every call.
enum class InstructionSet { kBaseline, kAvx2 };
InstructionSet instructionSet();
bool cpuHasAvx2();

}  // namespace vx
