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

// The big call's work on square SUM1 maps of `side` rows and columns. With
// withTrace false, the MAX1 maps alone, as the face road's detect step asks
// for them (no trace maps handed over).
void poolIntoHostMaps(benchmark::State& state, int side, bool withTrace) {
  constexpr int kMaps = 16;
  const int max1Side = (side + 1) / 2;
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<std::vector<float>> sum1(kMaps, std::vector<float>(std::size_t(side) * side));
  for (auto& map : sum1) {
    for (float& v : map) v = u(gen);
  }
  vx::ConstMapSet sum1Maps;
  for (const auto& map : sum1) sum1Maps.emplace_back(map.data(), side, side);
  std::vector<vx::FloatBuffer> max1(kMaps, vx::FloatBuffer(max1Side, max1Side));
  std::vector<vx::IntBuffer> trace(kMaps, vx::IntBuffer(max1Side, max1Side));
  vx::MapSet max1Maps;
  vx::IntMapSet traceMaps;
  for (auto& map : max1) max1Maps.push_back(map.view());
  for (auto& map : trace) traceMaps.push_back(map.view());
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    const auto tables = vx::pool::orientationShiftTables(kMaps, 3, 1);
    vx::pool::poolMax1MapsInto(sum1Maps, side, side, kMaps, 1, tables, 2, max1Maps,
                               withTrace ? traceMaps : vx::IntMapSet{}, run);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations()) * kMaps *
      (std::int64_t{side} * side + (withTrace ? 2 : 1) * std::int64_t{max1Side} * max1Side) * 4);
  // Time per shift-position update (21 shifts per position), comparable
  // across sizes.
  state.counters["per_update"] = benchmark::Counter(
      21.0 * kMaps * max1Side * max1Side,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_poolIntoHostMapsBig(benchmark::State& state) { poolIntoHostMaps(state, 1024, true); }
BENCHMARK(BM_poolIntoHostMapsBig)->Apply(vx::bench::acrossThreadCounts);

void BM_poolIntoHostMax1MapsBig(benchmark::State& state) { poolIntoHostMaps(state, 1024, false); }
BENCHMARK(BM_poolIntoHostMax1MapsBig)->Apply(vx::bench::acrossThreadCounts);

// The same call on one thread with maps of 1000, 1024 and 1040 rows (the
// first argument): at 1024 every SUM1 column lies a multiple of 4 kB from
// the others, so the columns one block reads share cache sets.
void BM_poolIntoHostMapsSized(benchmark::State& state) {
  poolIntoHostMaps(state, static_cast<int>(state.range(1)), true);
}
BENCHMARK(BM_poolIntoHostMapsSized)
    ->ArgsProduct({{1}, {1000, 1024, 1040}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
