#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_JointOutline/kernel.hpp"
#include "vx_PeakPool/kernel.hpp"

namespace {

// One learning call: 8 images, 16 orientations, 128 x 128 SUM1 maps,
// subsample 2, h = 3, L = 2, 40 elements. Shift tables of the pooling
// module (3 along, 1 orientation to either side: 21 shifts); MAX1 maps and
// traces pooled in the learning module's own convention; inhibition wipes
// out the element's own and the two neighbouring orientations within 2h.
template <int Images = 8, int Sub = 2, int Half = 3>
struct LearningFixture {
  static constexpr int kImages = Images, kOrients = 16, kSize = 128, kSub = Sub, kHalf = Half,
                       kReach = 2;
  std::vector<std::vector<float>> sum1, max1, inhibition, symbols, drawings;
  std::vector<std::vector<std::int32_t>> trace;
  std::vector<vx::pool::ShiftTable> shifts;
  std::vector<float> means, lambdas, logZs, outs[5], drawing;
  std::vector<std::vector<float>> sum1Start, max1Start;
  std::vector<std::vector<std::int32_t>> traceStart;
  vx::learn::LearnContext ctx;

  LearningFixture() {
    const int maps = kImages * kOrients;
    const int cells = (kSize / kSub) * (kSize / kSub);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    sum1.assign(maps, std::vector<float>(kSize * kSize));
    for (auto& m : sum1)
      for (float& v : m) v = u(gen);
    max1.assign(maps, std::vector<float>(cells));
    trace.assign(maps, std::vector<std::int32_t>(cells));
    const int side = 4 * kHalf + 1;
    inhibition.assign(kOrients * kOrients, std::vector<float>(side * side, 1.0f));
    for (int a = 0; a < kOrients; ++a)
      for (int b = 0; b < kOrients; ++b) {
        const int d = (a - b + kOrients) % kOrients;
        if (d <= 1 || d == kOrients - 1)
          std::fill(inhibition[a + kOrients * b].begin(), inhibition[a + kOrients * b].end(), 0.0f);
      }
    symbols.assign(kOrients, std::vector<float>((2 * kHalf + 1) * (2 * kHalf + 1), 1.0f));
    drawings.assign(kImages, std::vector<float>(kSize * kSize));
    drawing.assign(kSize * kSize, 0.0f);
    for (int o = 0; o < kOrients; ++o)
      shifts.push_back(vx::pool::buildShiftTable(o, kOrients, 3, 1));
    for (int j = 0; j < 64; ++j) {
      means.push_back(j / 63.0f);
      lambdas.push_back(j * 0.1f);
      logZs.push_back(j * 0.01f);
    }
    for (auto& out : outs) out.assign(40, 0.0f);

    ctx.numOrient = kOrients;
    ctx.numImage = kImages;
    ctx.mapHeight = ctx.mapWidth = kSize;
    ctx.subsample = kSub;
    ctx.halfSize = kHalf;
    ctx.shiftReach = kReach;
    ctx.numElement = 40;
    ctx.stopThreshold = -1e300;
    ctx.numshift = static_cast<std::int32_t>(shifts[0].shiftRow.size());
    for (int m = 0; m < maps; ++m) {
      ctx.sum1Maps.emplace_back(sum1[m].data(), kSize, kSize);
      ctx.max1Maps.emplace_back(max1[m].data(), kSize / kSub, kSize / kSub);
      ctx.max1Trace.emplace_back(trace[m].data(), kSize / kSub, kSize / kSub);
    }
    for (auto& s : shifts) {
      ctx.shiftRow.push_back(s.shiftRow.data());
      ctx.shiftCol.push_back(s.shiftCol.data());
      ctx.shiftOri.push_back(s.shiftOri.data());
    }
    for (auto& f : inhibition) ctx.inhibitionMaps.emplace_back(f.data(), side, side);
    for (auto& s : symbols) ctx.symbolMaps.emplace_back(s.data(), 2 * kHalf + 1, 2 * kHalf + 1);
    ctx.tableSize = 64;
    ctx.meanTable = means.data();
    ctx.lambdaTable = lambdas.data();
    ctx.logZTable = logZs.data();
    ctx.outOri = outs[0].data();
    ctx.outRow = outs[1].data();
    ctx.outCol = outs[2].data();
    ctx.outLambda = outs[3].data();
    ctx.outLogZ = outs[4].data();
    ctx.templateDrawing = vx::FloatMap(drawing.data(), kSize, kSize);
    for (auto& d : drawings) ctx.instanceDrawings.emplace_back(d.data(), kSize, kSize);

    // Pool every cell of every map with the learning module's own search.
    ctx.max1Height = ctx.max1Width = kSize / kSub;
    for (int i = 0; i < kImages; ++i)
      for (int o = 0; o < kOrients; ++o)
        for (int col = 1; col <= kSize / kSub; ++col)
          for (int row = 1; row <= kSize / kSub; ++row) {
            const auto best = vx::learn::shiftSearch(ctx, i, o, row * kSub, col * kSub);
            const int q = (row - 1) + (col - 1) * (kSize / kSub);
            max1[i + kImages * o][q] = best.value;
            trace[i + kImages * o][q] = best.index;
          }
    sum1Start = sum1;
    max1Start = max1;
    traceStart = trace;
  }

  void restore() {
    for (std::size_t m = 0; m < sum1.size(); ++m) {
      std::copy(sum1Start[m].begin(), sum1Start[m].end(), sum1[m].begin());
      std::copy(max1Start[m].begin(), max1Start[m].end(), max1[m].begin());
      std::copy(traceStart[m].begin(), traceStart[m].end(), trace[m].begin());
    }
  }
};

// Learning calls from the fixture's starting maps, restored outside the timing.
template <typename Fixture>
void runSelection(benchmark::State& state, Fixture& f, const vx::RunSettings& run) {
  f.ctx.run = run;
  for (auto _ : state) {
    state.PauseTiming();
    f.restore();
    state.ResumeTiming();
    vx::learn::selectElements(f.ctx);
    benchmark::DoNotOptimize(f.outs[1].data());
  }
  state.counters["elements"] = f.ctx.numSelected;
}

void BM_selectElements(benchmark::State& state) {
  LearningFixture<> f;
  runSelection(state, f, vx::runSettings());
}
BENCHMARK(BM_selectElements)->Unit(benchmark::kMillisecond);

// The same call at the thread count given as the argument, and a bigger one
// (32 images, subsample 1, h = 4: refresh windows of 23 x 23 cells): each
// step's refreshes of the images go to workers when they are worth it.
template <typename Fixture>
void runSelectElements(benchmark::State& state) {
  static Fixture f;
  runSelection(state, f, vx::bench::runWithThreads(state.range(0)));
}
void BM_selectElementsThreads(benchmark::State& state) {
  runSelectElements<LearningFixture<>>(state);
}
BENCHMARK(BM_selectElementsThreads)->Apply(vx::bench::acrossThreadCounts);
void BM_selectElementsBig(benchmark::State& state) {
  runSelectElements<LearningFixture<32, 1, 4>>(state);
}
BENCHMARK(BM_selectElementsBig)->Apply(vx::bench::acrossThreadCounts);

// One step's arg-max over the 16 summed maps, in memory order and in the
// literal row, column, orientation order.
void BM_bestCandidate(benchmark::State& state) {
  LearningFixture<> f;
  vx::learn::prepareLearning(f.ctx);
  for (auto _ : state) benchmark::DoNotOptimize(vx::learn::bestCandidate(f.ctx));
}
BENCHMARK(BM_bestCandidate)->Unit(benchmark::kMicrosecond);

void BM_bestCandidateReference(benchmark::State& state) {
  LearningFixture<> f;
  vx::learn::prepareLearning(f.ctx);
  for (auto _ : state) benchmark::DoNotOptimize(vx::learn::bestCandidateReference(f.ctx));
}
BENCHMARK(BM_bestCandidateReference)->Unit(benchmark::kMicrosecond);

}  // namespace
