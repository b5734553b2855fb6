/*
 * Times one resize of a random image for each pairing of four factors with one or eight threads.
 * The image is built once and only read, while the output buffer is sized per run from the kernel
 * module's own extent function, before timing starts.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "thread_count.hpp"
#include "vx_BlurResize/kernel.hpp"

namespace {

// The face road's resizing of a 2000 x 3000 photo: factor (per mille) as
// the first argument, threads as the second.
struct ResizeFixture {
  static constexpr int kHeight = 2000, kWidth = 3000;
  std::vector<double> image = std::vector<double>(std::size_t(kHeight) * kWidth);
  ResizeFixture() {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& v : image) v = u(gen);
  }
};

void BM_blurResize(benchmark::State& state) {
  static const ResizeFixture f;
  // The benchmark's arguments are integers, hence per mille: 125 becomes a factor of 0.125.
  const double factor = static_cast<double>(state.range(0)) / 1000.0;
  const auto rows = static_cast<std::int32_t>(vx::resize::resizedExtent(factor, f.kHeight));
  const auto cols = static_cast<std::int32_t>(vx::resize::resizedExtent(factor, f.kWidth));
  std::vector<double> out(std::size_t(rows) * cols);
  const vx::RunSettings run = vx::bench::runWithThreads(state.range(1));
  for (auto _ : state) {
    vx::resize::blurResize(f.image.data(), f.kHeight, f.kWidth, factor, rows, cols, out.data(),
                           run);
    benchmark::ClobberMemory();
  }
}
// Wall-clock time is reported because the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_blurResize)
    ->ArgsProduct({{32, 125, 500, 900}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
