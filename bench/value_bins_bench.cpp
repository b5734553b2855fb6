/*
 * Times saturateMaps and accumulateHistogram, first as a pair and then each alone. Each benchmark
 * builds its own BinsFixture before the loop and resets what it needs with the clock stopped, so
 * only the kernel calls are timed. In the pair the order matters: the histogram is taken from the
 * maps saturateMaps has just changed.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_ValueBins/kernel.hpp"

namespace {

// 16 maps of 512 x 512, border 0, 50 bins of width 0.02 over a saturation
// level of 1. The maps and histogram are refilled before every run
// (outside the timing) since both are changed in place.
struct BinsFixture {
  static constexpr int kMaps = 16, kSize = 512, kBins = 50;
  std::vector<std::vector<float>> original, values;
  std::vector<float> histogram = std::vector<float>(kBins, 0.0f);
  vx::MapSet maps;
  BinsFixture() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    original.assign(kMaps, std::vector<float>(static_cast<std::size_t>(kSize * kSize)));
    for (auto& m : original)
      for (float& v : m) v = u(gen);
    values = original;
    for (auto& m : values) maps.emplace_back(m.data(), kSize, kSize);
  }
  // Writes into the existing buffers, so the pointers in maps remain valid.
  void refill() {
    for (std::size_t k = 0; k < values.size(); ++k)
      std::copy(original[k].begin(), original[k].end(), values[k].begin());
    std::fill(histogram.begin(), histogram.end(), 0.0f);
  }
};

void BM_saturateAndAccumulate(benchmark::State& state) {
  BinsFixture f;
  for (auto _ : state) {
    state.PauseTiming();
    f.refill();
    state.ResumeTiming();
    vx::bins::saturateMaps(f.maps, BinsFixture::kSize, BinsFixture::kSize, 1.0f, vx::runSettings());
    vx::bins::accumulateHistogram(f.maps, BinsFixture::kSize, BinsFixture::kSize, 0, 0.02f,
                                  BinsFixture::kBins, f.histogram.data(), vx::runSettings());
    benchmark::DoNotOptimize(f.histogram.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_saturateAndAccumulate)->Unit(benchmark::kMillisecond);

void BM_saturateMaps(benchmark::State& state) {
  BinsFixture f;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, every iteration after the first would get maps that are already saturated.
    f.refill();
    state.ResumeTiming();
    vx::bins::saturateMaps(f.maps, BinsFixture::kSize, BinsFixture::kSize, 1.0f, vx::runSettings());
    benchmark::DoNotOptimize(f.values[0].data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_saturateMaps)->Unit(benchmark::kMillisecond);

void BM_accumulateHistogram(benchmark::State& state) {
  BinsFixture f;
  for (auto _ : state) {
    state.PauseTiming();
    // Only the histogram is reset, since its contents would otherwise carry over into the next
    // iteration. The maps stay as drawn, over [0, 3), and never pass through saturateMaps: the
    // bins span 50 x 0.02 = 1, so about two thirds of the values lie above them.
    std::fill(f.histogram.begin(), f.histogram.end(), 0.0f);
    state.ResumeTiming();
    vx::bins::accumulateHistogram(f.maps, BinsFixture::kSize, BinsFixture::kSize, 0, 0.02f,
                                  BinsFixture::kBins, f.histogram.data(), vx::runSettings());
    benchmark::DoNotOptimize(f.histogram.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_accumulateHistogram)->Unit(benchmark::kMillisecond);

}  // namespace
