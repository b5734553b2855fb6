/*
 * Times the filtering of one image by a bank of filter pairs, once through the threaded kernel and
 * once through plain loops. Both start from the same seeded data and share one work count, so
 * their item rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_EnergyMaps/kernel.hpp"

namespace {

// The face road's SUM1 filtering of one 512 x 512 level: 16 orientations of
// 5 x 5 filters. Multiply-adds per second are reported as items.
struct EnergyFixture {
  static constexpr int kSize = 512, kOrient = 16, kSide = 5;
  std::vector<double> image = std::vector<double>(kSize * kSize);
  std::vector<std::vector<double>> bank;
  std::vector<vx::energy::FilterPair> filters;
  std::vector<std::vector<float>> out =
      std::vector<std::vector<float>>(kOrient, std::vector<float>(kSize* kSize));
  vx::MapSet maps;
  EnergyFixture() {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& v : image) v = u(gen);
    // Sized in full before pointers are taken: pair o uses entries 2o and 2o + 1, so orientation 3
    // gets 6 and 7.
    bank.assign(2 * kOrient, std::vector<double>(kSide * kSide));
    for (auto& f : bank)
      for (double& v : f) v = u(gen) - 0.5;
    for (int o = 0; o < kOrient; ++o)
      filters.push_back({bank[2 * o].data(), bank[2 * o + 1].data()});
    for (auto& m : out) maps.emplace_back(m.data(), kSize, kSize);
  }
  void count(benchmark::State& state) const {
    // Counts a full window at every pixel, borders included: 2 x 16 x 25 x 262144 = 209715200
    // multiply-adds per iteration.
    state.SetItemsProcessed(state.iterations() * 2LL * kOrient * kSide * kSide * kSize * kSize);
  }
};

void BM_energyMaps(benchmark::State& state) {
  EnergyFixture f;
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    vx::energy::energyMaps(f.image.data(), f.kSize, f.kSize, f.filters, f.kSide, f.maps, run);
    // Forces the writes to the output maps to be treated as visible, since nothing here reads them
    // back.
    benchmark::ClobberMemory();
  }
  f.count(state);
}
BENCHMARK(BM_energyMaps)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_energyMapsPlainLoops(benchmark::State& state) {
  EnergyFixture f;
  for (auto _ : state) {
    vx::energy::energyMapsReference(f.image.data(), f.kSize, f.kSize, f.filters, f.kSide, f.maps);
    benchmark::ClobberMemory();
  }
  f.count(state);
}
BENCHMARK(BM_energyMapsPlainLoops)->Unit(benchmark::kMillisecond);

}  // namespace
