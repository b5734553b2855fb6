#include <benchmark/benchmark.h>

#include <random>
#include <vector>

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
    auto r = vx::score::scoreTemplates(maps, 16, 128, 128, templates, 1, 0.1f);
    benchmark::DoNotOptimize(r.sum2Maps.data());
  }
}
BENCHMARK(BM_scoreTemplates)->Unit(benchmark::kMillisecond);

}  // namespace
