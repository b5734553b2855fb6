#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "thread_count.hpp"
#include "vx_MatchScore/kernel.hpp"

namespace {

// 16 orientations, 128 x 128 MAX1 maps, 20 templates of 50 elements, subsample 1.
void BM_scoreTemplates(benchmark::State& state) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<std::vector<float>> values(16, std::vector<float>(128 * 128));
  vx::ConstMapSet maps;
  for (auto& m : values) {
    for (float& v : m) v = u(gen);
    maps.emplace_back(m.data(), 128, 128);
  }
  std::uniform_int_distribution<int> offset(-20, 20), ori(0, 15);
  std::vector<vx::Template> templates(20);
  for (auto& t : templates) {
    for (int e = 0; e < 50; ++e) {
      t.push_back({static_cast<float>(offset(gen)), static_cast<float>(offset(gen)),
                   static_cast<float>(ori(gen)), 0.0f, 1.5f, 0.25f});
    }
  }
  for (auto _ : state) {
    auto r = vx::score::scoreTemplates(maps, 16, 128, 128, templates, 1, 0.1f, vx::runSettings());
    benchmark::DoNotOptimize(r.sum2Maps[0].data());
  }
}
BENCHMARK(BM_scoreTemplates)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The big call of the thread-scaling figures: 50 templates of 100 elements
// on 16 x 512^2 MAX1 maps, subsample 1, at the thread count given as the
// argument. Items are element-anchor updates, to set against
// BM_inCacheScoreProbe.
// The big call's MAX1 maps and templates, made once.
struct BigCall {
  std::vector<std::vector<float>> values;
  vx::ConstMapSet maps;
  std::vector<vx::Template> templates = std::vector<vx::Template>(50);
  BigCall() {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    values.assign(16, std::vector<float>(512 * 512));
    for (auto& m : values) {
      for (float& v : m) v = u(gen);
      maps.emplace_back(m.data(), 512, 512);
    }
    std::uniform_int_distribution<int> offset(-30, 30), ori(0, 15);
    for (auto& t : templates) {
      for (int e = 0; e < 100; ++e) {
        t.push_back({static_cast<float>(offset(gen)), static_cast<float>(offset(gen)),
                     static_cast<float>(ori(gen)), 0.0f, 1.5f, 0.25f});
      }
    }
  }
};
const BigCall& bigCall() {
  static const BigCall call;
  return call;
}

void BM_scoreTemplatesBig(benchmark::State& state) {
  const BigCall& call = bigCall();
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    auto r = vx::score::scoreTemplates(call.maps, 16, 512, 512, call.templates, 1, 0.1f, run);
    benchmark::DoNotOptimize(r.sum2Maps[0].data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 50 * 100 * 512 * 512);
}
BENCHMARK(BM_scoreTemplatesBig)->Apply(vx::bench::acrossThreadCounts);

// The big call as the module makes it: into result maps the host has made
// (the entry scores straight into the arrays it returns). The time leaves
// out making and freeing the maps, whose cost depends on the allocator's
// history (fresh pages to fault in, or pages kept from the call before).
void BM_scoreIntoHostMapsBig(benchmark::State& state) {
  const BigCall& call = bigCall();
  std::vector<vx::FloatBuffer> sum2(50, vx::FloatBuffer(512, 512));
  vx::MapSet sum2Maps;
  for (auto& map : sum2) sum2Maps.push_back(map.view());
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    vx::score::scoreTemplatesInto(call.maps, 16, 512, 512, call.templates, 1, 0.1f, sum2Maps, run);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 50 * 100 * 512 * 512);
}
BENCHMARK(BM_scoreIntoHostMapsBig)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
