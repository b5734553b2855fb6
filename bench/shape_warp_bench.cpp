/*
 * Times warpTemplateElements on one template of random elements. Input and output arrays are made
 * once before the loop, so the time covers the warp and not their allocation, and every iteration
 * writes its results over the last ones. The fixed seed repeats the same elements from run to run.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vx_ShapeWarp/kernel.hpp"

namespace {

// 4096 elements within 40 cells of the origin, scaleShift 1, stretches 1.2
// and 0.9, rotation 3 of 16 orientations.
void BM_warpTemplateElements(benchmark::State& state) {
  const std::size_t n = 4096;
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> position(-40.0f, 40.0f);
  // Both ends are included, so this draws 0 to 15, matching numOrient = 16.
  std::uniform_int_distribution<int> orientation(0, 15);
  std::vector<float> row(n), col(n), ori(n), scale(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    row[i] = position(gen);
    col[i] = position(gen);
    ori[i] = static_cast<float>(orientation(gen));
  }
  std::vector<float> wr(n), wc(n), wo(n), ws(n);
  vx::warp::WarpParameters p;
  p.scaleShift = 1.0f;
  p.rowStretch = 1.2f;
  p.colStretch = 0.9f;
  p.rotation = 3.0f;
  p.numOrient = 16;
  for (auto _ : state) {
    auto report = vx::warp::warpTemplateElements(
        {row.data(), col.data(), ori.data(), scale.data(), static_cast<std::ptrdiff_t>(n)}, p,
        {wr.data(), wc.data(), wo.data(), ws.data()});
    benchmark::DoNotOptimize(report);
    benchmark::DoNotOptimize(wr.data());
  }
  // Makes the report show elements per second rather than calls.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}
BENCHMARK(BM_warpTemplateElements)->Unit(benchmark::kMicrosecond);

}  // namespace
