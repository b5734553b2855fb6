/*
 * Times the best-match search over one synthetic family of SUM2 maps, in its tuned form, its
 * reference form and across thread counts. The fixture owns the map values and neighbour lists and
 * hands the kernels views into them, so it must outlive each call. Shifts and run settings are
 * built before the timed loop, leaving the search and the handling of its result inside it. A
 * fixed seed gives the variants identical input, which makes their times and detection counts
 * comparable.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_BestMatch/kernel.hpp"

namespace {

// 16 templates of 128 x 128 SUM2 maps, each listing its two neighbours in a
// ring; shiftRange 0.1 with size 20 (25 shifts of -2..2 cells).
struct Sum2Family {
  static constexpr int kTemplates = 16;
  static constexpr int kSide = 128;
  std::vector<std::vector<float>> values;
  std::vector<std::vector<std::int32_t>> lists;
  vx::ConstMapSet maps;
  std::vector<vx::max2::NeighbourList> neighbours;
  std::vector<std::int32_t> sizes = std::vector<std::int32_t>(kTemplates, 20);
  Sum2Family() {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    // The maps built below keep raw pointers into these arrays, so they get their full size first
    // and must not be resized afterwards.
    values.assign(kTemplates, std::vector<float>(kSide * kSide));
    for (int t = 0; t < kTemplates; ++t) {
      for (float& v : vx::at(values, t)) v = u(gen);
      maps.emplace_back(vx::at(values, t).data(), kSide, kSide);
      // Adding kTemplates before the modulo keeps the index from going negative: template 0 lists
      // 15 and 1, template 15 lists 14 and 0.
      lists.push_back({(t + kTemplates - 1) % kTemplates, (t + 1) % kTemplates});
    }
    // Neighbour entries point into the lists' storage, so they are taken once all the lists exist.
    for (const auto& l : lists)
      neighbours.push_back({l.data(), static_cast<std::int32_t>(l.size())});
  }
};

void BM_findBestMatches(benchmark::State& state) {
  const Sum2Family f;
  const auto subsample = static_cast<std::int32_t>(state.range(0));
  const vx::max2::RelativeShifts shifts = vx::max2::buildRelativeShifts(0.1f, 20);
  std::vector<vx::max2::Max2Detection> detections;
  for (auto _ : state) {
    auto r =
        vx::max2::findBestMatches(f.maps, Sum2Family::kSide, Sum2Family::kSide, f.neighbours,
                                  shifts, f.sizes.data(), subsample, detections, vx::runSettings());
    // Makes the result count as used, so the compiler cannot discard the work that produced it.
    benchmark::DoNotOptimize(r.max2Maps.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_findBestMatches)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_findBestMatchesReference(benchmark::State& state) {
  const Sum2Family f;
  const auto subsample = static_cast<std::int32_t>(state.range(0));
  const vx::max2::RelativeShifts shifts = vx::max2::buildRelativeShifts(0.1f, 20);
  std::vector<vx::max2::Max2Detection> detections;
  for (auto _ : state) {
    auto r = vx::max2::findBestMatchesReference(f.maps, Sum2Family::kSide, Sum2Family::kSide,
                                                f.neighbours, shifts, f.sizes.data(), subsample,
                                                detections);
    benchmark::DoNotOptimize(r.max2Maps.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_findBestMatchesReference)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The subsample-1 call at the thread count given as the argument.
void BM_findBestMatchesThreads(benchmark::State& state) {
  // Static, so the family is built once and shared by the runs at different thread counts.
  static const Sum2Family f;
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  const vx::max2::RelativeShifts shifts = vx::max2::buildRelativeShifts(0.1f, 20);
  std::vector<vx::max2::Max2Detection> detections;
  for (auto _ : state) {
    auto r = vx::max2::findBestMatches(f.maps, Sum2Family::kSide, Sum2Family::kSide, f.neighbours,
                                       shifts, f.sizes.data(), 1, detections, run);
    benchmark::DoNotOptimize(r.max2Maps.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_findBestMatchesThreads)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
