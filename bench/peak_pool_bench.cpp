#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "thread_count.hpp"
#include "vx_PeakPool/kernel.hpp"

namespace {

struct Sum1Fixture {
  std::vector<std::vector<float>> values;
  vx::ConstMapSet maps;
  Sum1Fixture(int count, int h, int w) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    values.assign(static_cast<std::size_t>(count),
                  std::vector<float>(static_cast<std::size_t>(h * w)));
    for (auto& m : values) {
      for (float& v : m) v = u(gen);
      maps.emplace_back(m.data(), h, w);
    }
  }
};

// 16 orientations, one scale, 256 x 256 SUM1 maps, alongSpan 3, oriSpan 1, subsample 2.
void BM_poolMax1Maps(benchmark::State& state) {
  const Sum1Fixture f(16, 256, 256);
  for (auto _ : state) {
    auto r = vx::pool::poolMax1Maps(f.maps, 256, 256, 16, 1, 3, 1, 2, vx::runSettings());
    benchmark::DoNotOptimize(r.max1Maps[0].data());
  }
}
BENCHMARK(BM_poolMax1Maps)->Unit(benchmark::kMillisecond);

void BM_poolMax1MapsReference(benchmark::State& state) {
  const Sum1Fixture f(16, 256, 256);
  for (auto _ : state) {
    auto r = vx::pool::poolMax1MapsReference(f.maps, 256, 256, 16, 1, 3, 1, 2);
    benchmark::DoNotOptimize(r.max1Maps[0].data());
  }
}
BENCHMARK(BM_poolMax1MapsReference)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The big call of the thread-scaling figures: 16 x 1024^2, alongSpan 3,
// oriSpan 1, subsample 2, at the thread count given as the argument. Bytes
// are the SUM1 maps read once and the MAX1 and trace maps written, to set
// against BM_streamProbe.
void BM_poolMax1MapsBig(benchmark::State& state) {
  static const Sum1Fixture f(16, 1024, 1024);
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    auto r = vx::pool::poolMax1Maps(f.maps, 1024, 1024, 16, 1, 3, 1, 2, run);
    benchmark::DoNotOptimize(r.max1Maps[0].data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 16 *
                          (1024 * 1024 + 2 * 512 * 512) * 4);
}
BENCHMARK(BM_poolMax1MapsBig)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
