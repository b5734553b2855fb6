// The big pooling call as the module makes it: into result maps the host has
// made (the entry pools straight into the arrays it returns). The time is the
// shift tables and the pooling, without making and freeing the result maps,
// whose cost depends on the allocator's history: fresh pages to be faulted
// in, or pages the allocator kept from the iteration before. Set against
// BM_poolMax1MapsBig, which makes its maps, and against BM_streamProbe.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_PeakPool/kernel.hpp"

namespace {

// With withTrace false, the MAX1 maps alone, as the face road's detect step
// asks for them (no trace maps handed over).
void poolIntoHostMapsBig(benchmark::State& state, bool withTrace) {
  constexpr int kMaps = 16, kSide = 1024, kMax1Side = kSide / 2;
  static const std::vector<std::vector<float>> sum1 = [] {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::vector<float>> maps(kMaps, std::vector<float>(std::size_t{kSide} * kSide));
    for (auto& map : maps) {
      for (float& v : map) v = u(gen);
    }
    return maps;
  }();
  vx::ConstMapSet sum1Maps;
  for (const auto& map : sum1) sum1Maps.emplace_back(map.data(), kSide, kSide);
  std::vector<vx::FloatBuffer> max1(kMaps, vx::FloatBuffer(kMax1Side, kMax1Side));
  std::vector<vx::IntBuffer> trace(kMaps, vx::IntBuffer(kMax1Side, kMax1Side));
  vx::MapSet max1Maps;
  vx::IntMapSet traceMaps;
  for (auto& map : max1) max1Maps.push_back(map.view());
  for (auto& map : trace) traceMaps.push_back(map.view());
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    const auto tables = vx::pool::orientationShiftTables(kMaps, 3, 1);
    vx::pool::poolMax1MapsInto(sum1Maps, kSide, kSide, kMaps, 1, tables, 2, max1Maps,
                               withTrace ? traceMaps : vx::IntMapSet{}, run);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations()) * kMaps *
      (std::int64_t{kSide} * kSide + (withTrace ? 2 : 1) * kMax1Side * kMax1Side) * 4);
}

void BM_poolIntoHostMapsBig(benchmark::State& state) { poolIntoHostMapsBig(state, true); }
BENCHMARK(BM_poolIntoHostMapsBig)->Apply(vx::bench::acrossThreadCounts);

void BM_poolIntoHostMax1MapsBig(benchmark::State& state) { poolIntoHostMapsBig(state, false); }
BENCHMARK(BM_poolIntoHostMax1MapsBig)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
