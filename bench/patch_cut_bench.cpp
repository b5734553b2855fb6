/*
 * Times cutPatches against cutPatchesReference on identical input. Each benchmark builds its own
 * CutFixture before its loop, and the fixed generator seed makes the maps the same in both, so the
 * two times can be compared directly. The patches are created and released inside the loop, so
 * that cost is part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "vx_PatchCut/kernel.hpp"

namespace {

// 16 orientations x 3 scales of 256 x 256 maps; 128 x 128 patches through a
// table rotated by 30 degrees and scaled by 1.1, centred at (120.5, 130.5),
// oriShift 2, scaleShift 0, mirror.
struct CutFixture {
  std::vector<std::vector<float>> values;
  vx::ConstMapSet maps;
  std::vector<float> rowTable, colTable;
  vx::patch::CutParameters p;
  CutFixture() {
    const int h = 256, w = 256, count = 48;
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // All 48 maps (16 x 3) are allocated here, before their data pointers go into maps; resizing
    // values later would leave those pointers dangling.
    values.assign(count, std::vector<float>(static_cast<std::size_t>(h * w)));
    for (auto& m : values) {
      for (float& v : m) v = u(gen);
      maps.emplace_back(m.data(), h, w);
    }
    p.numOrient = 16;
    p.numScale = 3;
    p.patchRows = 128;
    p.patchCols = 128;
    p.rowCentre = 120.5f;
    p.colCentre = 130.5f;
    p.oriShift = 2.0f;
    p.mirror = -1.0f;
    const double a = 30.0 * 3.14159265358979 / 180.0;
    // Columns are the outer loop, so the entry for (r, c) sits at index c * 128 + r. Position (64,
    // 64) gets offset (0, 0); position (0, 0) gets about (-25.8, -96.2).
    for (int c = 0; c < p.patchCols; ++c) {
      for (int r = 0; r < p.patchRows; ++r) {
        const double y = r - 64.0, x = c - 64.0;
        rowTable.push_back(static_cast<float>(1.1 * (std::cos(a) * y - std::sin(a) * x)));
        colTable.push_back(static_cast<float>(1.1 * (std::sin(a) * y + std::cos(a) * x)));
      }
    }
  }
};

void BM_cutPatches(benchmark::State& state) {
  const CutFixture f;
  for (auto _ : state) {
    auto patches =
        vx::patch::cutPatches(f.maps, 256, 256, f.rowTable.data(), f.colTable.data(), f.p);
    benchmark::DoNotOptimize(patches.data());
  }
}
BENCHMARK(BM_cutPatches)->Unit(benchmark::kMicrosecond);

void BM_cutPatchesReference(benchmark::State& state) {
  const CutFixture f;
  for (auto _ : state) {
    auto patches =
        vx::patch::cutPatchesReference(f.maps, 256, 256, f.rowTable.data(), f.colTable.data(), f.p);
    benchmark::DoNotOptimize(patches.data());
  }
}
BENCHMARK(BM_cutPatchesReference)->Unit(benchmark::kMicrosecond);

}  // namespace
