// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_PeakPool/pool_loops.hpp"

#include <immintrin.h>

namespace vx::pool::VX_LOOPS {
namespace {

constexpr float kNoResponse = -1e10f;

// Each position keeps the first strictly greater value in shift order. The
// packed maximum returns its first operand only when it is strictly greater
// (a NaN on either side gives the second), which is the same rule, and the
// trace takes the new index under the same comparison's mask.
void keepGreater(const float* __restrict values, float* __restrict best,
                 std::int32_t* __restrict trace, std::int32_t count, std::int32_t index) {
  std::int32_t i = 0;
#if defined(__AVX2__)
  const __m256i newIndex = _mm256_set1_epi32(index);
  for (; i + 8 <= count; i += 8) {
    const __m256 v = _mm256_loadu_ps(values + i);
    const __m256 b = _mm256_loadu_ps(best + i);
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(trace + i));
    const __m256 better = _mm256_cmp_ps(v, b, _CMP_GT_OQ);
    _mm256_storeu_ps(best + i, _mm256_max_ps(v, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(trace + i),
                        _mm256_blendv_epi8(t, newIndex, _mm256_castps_si256(better)));
  }
#endif
  const __m128i newIndex4 = _mm_set1_epi32(index);
  for (; i + 4 <= count; i += 4) {
    const __m128 v = _mm_loadu_ps(values + i);
    const __m128 b = _mm_loadu_ps(best + i);
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(trace + i));
    const __m128i better = _mm_castps_si128(_mm_cmpgt_ps(v, b));
    _mm_storeu_ps(best + i, _mm_max_ps(v, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(trace + i),
                     _mm_or_si128(_mm_and_si128(better, newIndex4), _mm_andnot_si128(better, t)));
  }
  for (; i < count; ++i) {
    const bool better = values[i] > best[i];
    best[i] = better ? values[i] : best[i];
    trace[i] = better ? index : trace[i];
  }
}

}  // namespace

void poolColumns(const PlacedShift* shifts, std::size_t numshift, const ColumnTarget& to,
                 std::int32_t jBegin, std::int32_t jEnd, float* gathered) {
  const std::ptrdiff_t height = to.max1Height;
  const std::ptrdiff_t step = to.subsample;
  for (std::int32_t j = jBegin; j < jEnd; ++j) {
    float* best = to.max1 + static_cast<std::ptrdiff_t>(j) * height;
    std::int32_t* trace = to.trace + static_cast<std::ptrdiff_t>(j) * height;
    for (std::ptrdiff_t i = 0; i < height; ++i) {
      best[i] = kNoResponse;
      trace[i] = 0;
    }
    for (std::size_t k = 0; k < numshift; ++k) {
      const PlacedShift& shift = shifts[k];
      if (j < shift.jLow || j >= shift.jEnd || shift.iLow >= shift.iEnd) continue;
      const std::ptrdiff_t col = static_cast<std::ptrdiff_t>(j) * step + shift.colOff;
      // SUM1 element (i * subsample + rowOff, col) for MAX1 rows from iLow.
      const float* first = shift.source + col * to.sum1Height +
                           (static_cast<std::ptrdiff_t>(shift.iLow) * step + shift.rowOff);
      const std::int32_t count = shift.iEnd - shift.iLow;
      const float* values = first;
      if (step != 1) {
        for (std::int32_t n = 0; n < count; ++n) gathered[n] = first[n * step];
        values = gathered;
      }
      keepGreater(values, best + shift.iLow, trace + shift.iLow, count, static_cast<std::int32_t>(k));
    }
  }
}

}  // namespace vx::pool::VX_LOOPS
