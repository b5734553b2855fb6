#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_MatchPeaks/kernel.hpp"

namespace {

// 5 templates at 4 resolutions, finest first: 2, 5/3, 4/3 and 1 times side,
// the last being the side x side reference grid. Scores in [0, 100) and a
// threshold of -1; radius 1 at a scale of 1 or more suppresses only the
// detection's own cell, so every reference cell becomes a detection.
struct Pyramid {
  static constexpr int kTemplates = 5;
  std::vector<std::int32_t> heights, widths;
  std::vector<std::vector<float>> values;
  vx::ConstMapSet maps;
  explicit Pyramid(int side) {
    for (int part : {6, 5, 4, 3}) {
      heights.push_back(side * part / 3);
      widths.push_back(side * part / 3);
    }
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    for (std::size_t iR = 0; iR < heights.size(); ++iR) {
      for (int iT = 0; iT < kTemplates; ++iT) {
        values.emplace_back(static_cast<std::size_t>(heights[iR] * widths[iR]));
        for (float& v : values.back()) v = u(gen);
      }
    }
    for (std::size_t m = 0; m < values.size(); ++m) {
      const std::size_t iR = m / kTemplates;
      maps.emplace_back(values[m].data(), heights[iR], widths[iR]);
    }
  }
  std::int32_t nR() const { return static_cast<std::int32_t>(heights.size()); }
};

void BM_findDetections(benchmark::State& state) {
  const Pyramid p(static_cast<int>(state.range(0)));
  std::vector<vx::peaks::PeakDetection> detections;
  for (auto _ : state) {
    vx::peaks::findDetections(p.maps, Pyramid::kTemplates, p.nR(), p.heights, p.widths, 1, -1.0f,
                              nullptr, detections, vx::runSettings());
    benchmark::DoNotOptimize(detections.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_findDetections)->Arg(512)->Arg(192)->Arg(96)->Unit(benchmark::kMillisecond);

// The greedy search alone, fast and by rescanning, on the same collapsed grid.
void BM_searchDetections(benchmark::State& state) {
  const Pyramid p(static_cast<int>(state.range(0)));
  const vx::peaks::ReferenceGrid grid = vx::peaks::collapseOntoReference(
      p.maps, Pyramid::kTemplates, p.nR(), p.heights, p.widths, nullptr, vx::runSettings());
  std::vector<vx::peaks::PeakDetection> detections;
  for (auto _ : state) {
    vx::peaks::searchDetections(grid, p.heights, 1, -1.0f, detections, vx::runSettings());
    benchmark::DoNotOptimize(detections.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_searchDetections)->Arg(512)->Arg(192)->Arg(96)->Unit(benchmark::kMillisecond);

void BM_searchDetectionsReference(benchmark::State& state) {
  const Pyramid p(static_cast<int>(state.range(0)));
  const vx::peaks::ReferenceGrid grid = vx::peaks::collapseOntoReference(
      p.maps, Pyramid::kTemplates, p.nR(), p.heights, p.widths, nullptr, vx::runSettings());
  std::vector<vx::peaks::PeakDetection> detections;
  for (auto _ : state) {
    vx::peaks::searchDetectionsReference(grid, p.heights, 1, -1.0f, detections);
    benchmark::DoNotOptimize(detections.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_searchDetectionsReference)->Arg(192)->Arg(96)->Unit(benchmark::kMillisecond);

// The big calls of the thread-scaling figures: 5 templates at 4
// resolutions onto a 1024 x 1024 reference grid, at the thread count given
// as the argument; items are cell updates (reference cells x maps). The
// cell-by-cell form is the yardstick of the collapse.
constexpr int kBigSide = 1024;

void BM_collapseCellByCell(benchmark::State& state) {
  static const Pyramid p(kBigSide);
  for (auto _ : state) {
    auto grid = vx::peaks::collapseCellByCell(p.maps, Pyramid::kTemplates, p.nR(), p.heights,
                                              p.widths, nullptr);
    benchmark::DoNotOptimize(grid.bestScore.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBigSide * kBigSide *
                          static_cast<std::int64_t>(p.maps.size()));
}
BENCHMARK(BM_collapseCellByCell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_collapseOntoReferenceBig(benchmark::State& state) {
  static const Pyramid p(kBigSide);
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  for (auto _ : state) {
    auto grid = vx::peaks::collapseOntoReference(p.maps, Pyramid::kTemplates, p.nR(), p.heights,
                                                 p.widths, nullptr, run);
    benchmark::DoNotOptimize(grid.bestScore.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBigSide * kBigSide *
                          static_cast<std::int64_t>(p.maps.size()));
}
BENCHMARK(BM_collapseOntoReferenceBig)->Apply(vx::bench::acrossThreadCounts);

// The search over 2^20 reference cells, half of them at or above the
// threshold of 50, with detections 12 cells apart: its time is mostly the
// candidate sort.
void BM_searchDetectionsBig(benchmark::State& state) {
  static const Pyramid p(kBigSide);
  static const vx::peaks::ReferenceGrid grid = vx::peaks::collapseCellByCell(
      p.maps, Pyramid::kTemplates, p.nR(), p.heights, p.widths, nullptr);
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(0));
  std::vector<vx::peaks::PeakDetection> detections;
  for (auto _ : state) {
    vx::peaks::searchDetections(grid, p.heights, 12, 50.0f, detections, run);
    benchmark::DoNotOptimize(detections.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
}
BENCHMARK(BM_searchDetectionsBig)->Apply(vx::bench::acrossThreadCounts);

}  // namespace
