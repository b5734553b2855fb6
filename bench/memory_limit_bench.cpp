// What one core can reach, measured in the same run as the kernels so that
// each kernel's distance to it can be read off: a streaming probe (read a
// large array, write a quarter as much, as pooling with subsample 2 does)
// and an in-cache probe of the scoring term on arrays that stay in L1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "thread_count.hpp"
#include "vx/parallel.hpp"
#include "vx/run_settings.hpp"

namespace {

// Each probe loop is built for the baseline and for AVX2 (this file is
// compiled with -O3, so both vectorise); the run takes what the CPU has, as
// the kernels do.
__attribute__((target("avx2"))) void streamAvx2(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float a = src[4 * i] > src[4 * i + 1] ? src[4 * i] : src[4 * i + 1];
    const float b = src[4 * i + 2] > src[4 * i + 3] ? src[4 * i + 2] : src[4 * i + 3];
    dst[i] = a > b ? a : b;
  }
}
void streamBaseline(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float a = src[4 * i] > src[4 * i + 1] ? src[4 * i] : src[4 * i + 1];
    const float b = src[4 * i + 2] > src[4 * i + 3] ? src[4 * i + 2] : src[4 * i + 3];
    dst[i] = a > b ? a : b;
  }
}
__attribute__((target("avx2"))) void termsAvx2(const float* __restrict in, float* __restrict out,
                                               std::size_t n, float lambda, float logZ,
                                               float offset) {
  for (std::size_t l = 0; l < n; ++l) out[l] = ((in[l] * lambda - logZ) - offset) + out[l];
}
void termsBaseline(const float* __restrict in, float* __restrict out, std::size_t n, float lambda,
                   float logZ, float offset) {
  for (std::size_t l = 0; l < n; ++l) out[l] = ((in[l] * lambda - logZ) - offset) + out[l];
}

// 64 M floats read (256 MB, far beyond any cache), 16 M written.
void BM_streamProbe(benchmark::State& state) {
  const std::size_t count = std::size_t{1} << 26;
  std::vector<float> in(count, 1.0f);
  std::vector<float> out(count / 4, 0.0f);
  const auto stream = vx::runSettings().avx2() ? &streamAvx2 : &streamBaseline;
  for (auto _ : state) {
    stream(in.data(), out.data(), count / 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>((count + count / 4) * sizeof(float)));
}
BENCHMARK(BM_streamProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same stream split over 1 to 8 threads, one contiguous part each: how
// far the memory system itself lets a streaming kernel scale, the ceiling
// for the threaded pooling calls.
void BM_streamProbeThreads(benchmark::State& state) {
  const std::size_t count = std::size_t{1} << 26;
  std::vector<float> in(count, 1.0f);
  std::vector<float> out(count / 4, 0.0f);
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  const auto stream = run.avx2() ? &streamAvx2 : &streamBaseline;
  const auto outputs = static_cast<std::ptrdiff_t>(count / 4);
  const std::ptrdiff_t part = (outputs + run.threads - 1) / run.threads;
  for (auto _ : state) {
    vx::parallelFor(outputs, part, run.threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      stream(in.data() + 4 * begin, out.data() + begin, static_cast<std::size_t>(end - begin));
    });
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>((count + count / 4) * sizeof(float)));
}
BENCHMARK(BM_streamProbeThreads)->Apply(vx::bench::acrossThreadCounts);

// The scoring update s <- (m1 * lambda - logZ - offset) + s on 2048 anchors
// that stay in L1: element-anchor updates per second with no memory limit.
void BM_inCacheScoreProbe(benchmark::State& state) {
  std::vector<float> m1(2048, 0.5f);
  std::vector<float> s(2048, 0.0f);
  float lambda = 1.25f, logZ = 0.5f, offset = 0.1f;
  const auto terms = vx::runSettings().avx2() ? &termsAvx2 : &termsBaseline;
  for (auto _ : state) {
    for (int e = 0; e < 100; ++e) {
      terms(m1.data(), s.data(), s.size(), lambda, logZ, offset);
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(s.data());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * 2048);
}
BENCHMARK(BM_inCacheScoreProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
