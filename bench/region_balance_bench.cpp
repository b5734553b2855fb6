/*
 * Times the fast local-mean division against its reference form, on the same random maps and with
 * the same arguments. Every benchmark goes through runBalance, which restores the maps with the
 * clock stopped and then times a single call. fastWith binds the run settings to the fast form, so
 * that it takes the same eight arguments as the reference and one loop can drive both.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_RegionBalance/kernel.hpp"

namespace {

// 16 maps of 512 x 512, margin 3, half-sizes 5. The maps are refilled
// before every run (outside the timing) since the kernel divides them in place.
struct BalanceFixture {
  static constexpr int kMaps = 16, kSize = 512;
  std::vector<std::vector<float>> original, values;
  vx::MapSet maps;
  BalanceFixture() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    original.assign(kMaps, std::vector<float>(static_cast<std::size_t>(kSize * kSize)));
    for (auto& m : original)
      for (float& v : m) v = u(gen);
    values = original;
    for (auto& m : values) maps.emplace_back(m.data(), kSize, kSize);
  }
  // Copies into the existing buffers, so the pointers in maps stay valid. Without it, each
  // iteration would divide the output of the one before.
  void refill() {
    for (std::size_t k = 0; k < values.size(); ++k)
      std::copy(original[k].begin(), original[k].end(), values[k].begin());
  }
};

template <typename Divide>
void runBalance(benchmark::State& state, Divide divide) {
  // One fixture per Divide type, kept across calls: both users of fastWith share a closure type
  // and hence a fixture, while the reference has its own.
  static BalanceFixture f;
  for (auto _ : state) {
    state.PauseTiming();
    f.refill();
    state.ResumeTiming();
    divide(f.maps, BalanceFixture::kMaps, BalanceFixture::kSize, BalanceFixture::kSize, 3, 5, 5,
           0.1);
    benchmark::DoNotOptimize(f.values[0].data());
    benchmark::ClobberMemory();
  }
}

// The fast form with the given settings.
auto fastWith(const vx::RunSettings& run) {
  return
      [run](const vx::MapSet& maps, std::int32_t numMaps, std::int32_t h, std::int32_t w,
            std::int32_t margin, std::int32_t halfRows, std::int32_t halfCols, double floorRatio) {
        vx::balance::divideByLocalMean(maps, numMaps, h, w, margin, halfRows, halfCols, floorRatio,
                                       run);
      };
}

void BM_divideByLocalMean(benchmark::State& state) {
  runBalance(state, fastWith(vx::runSettings()));
}
BENCHMARK(BM_divideByLocalMean)->Unit(benchmark::kMillisecond);

void BM_divideByLocalMeanReference(benchmark::State& state) {
  runBalance(state, vx::balance::divideByLocalMeanReference);
}
BENCHMARK(BM_divideByLocalMeanReference)->Unit(benchmark::kMillisecond);

// The same call at the thread count given as the argument.
void BM_divideByLocalMeanThreads(benchmark::State& state) {
  runBalance(state, fastWith(vx::bench::runWithThreads(state.range(0))));
}
BENCHMARK(BM_divideByLocalMeanThreads)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
