// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_PeakPool/pool_loops.hpp"

#include <immintrin.h>

#include <algorithm>

namespace vx::pool::VX_LOOPS {
namespace {

constexpr float kNoResponse = -1e10f;

// Each position keeps the first strictly greater value in shift order. The
// packed maximum returns its first operand only when it is strictly greater
// (a NaN on either side gives the second), which is the same rule, and the
// trace takes the new index under the same comparison's mask.
#if defined(__AVX2__)
inline void keepGreater8(__m256 v, float* best, std::int32_t* trace, __m256i index) {
  const __m256 b = _mm256_loadu_ps(best);
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(trace));
  const __m256 better = _mm256_cmp_ps(v, b, _CMP_GT_OQ);
  _mm256_storeu_ps(best, _mm256_max_ps(v, b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(trace),
                      _mm256_blendv_epi8(t, index, _mm256_castps_si256(better)));
}
#endif

inline void keepGreater4(__m128 v, float* best, std::int32_t* trace, __m128i index) {
  const __m128 b = _mm_loadu_ps(best);
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(trace));
  const __m128i better = _mm_castps_si128(_mm_cmpgt_ps(v, b));
  _mm_storeu_ps(best, _mm_max_ps(v, b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(trace),
                   _mm_or_si128(_mm_and_si128(better, index), _mm_andnot_si128(better, t)));
}

inline void keepGreater1(float v, float* best, std::int32_t* trace, std::int32_t index) {
  const bool better = v > *best;
  *best = better ? v : *best;
  *trace = better ? index : *trace;
}

// Position i reads values[i * step]; step 1 and 2 load whole vectors (step
// 2 keeps the even lanes of two loads), other steps load lane by lane.
void keepGreater(const float* values, std::ptrdiff_t step, float* __restrict best,
                 std::int32_t* __restrict trace, std::int32_t count, std::int32_t index) {
  std::int32_t i = 0;
#if defined(__AVX2__)
  const __m256i index8 = _mm256_set1_epi32(index);
  if (step == 1) {
    for (; i + 8 <= count; i += 8) keepGreater8(_mm256_loadu_ps(values + i), best + i, trace + i, index8);
  } else if (step == 2) {
    // Lanes up to values[2i + 15]: the loop stops one vector short of the
    // last position so that no load passes the last value read.
    for (; i + 8 < count; i += 8) {
      const __m256 low = _mm256_loadu_ps(values + 2 * i);
      const __m256 high = _mm256_loadu_ps(values + 2 * i + 8);
      const __m256 evens = _mm256_castpd_ps(_mm256_permute4x64_pd(
          _mm256_castps_pd(_mm256_shuffle_ps(low, high, 0x88)), 0xD8));
      keepGreater8(evens, best + i, trace + i, index8);
    }
  }
#endif
  const __m128i index4 = _mm_set1_epi32(index);
  if (step == 1) {
    for (; i + 4 <= count; i += 4) keepGreater4(_mm_loadu_ps(values + i), best + i, trace + i, index4);
  } else if (step == 2) {
    for (; i + 4 < count; i += 4) {
      const __m128 evens = _mm_shuffle_ps(_mm_loadu_ps(values + 2 * i), _mm_loadu_ps(values + 2 * i + 4), 0x88);
      keepGreater4(evens, best + i, trace + i, index4);
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      const float* v = values + i * step;
      const __m128 gathered = _mm_setr_ps(v[0], v[step], v[2 * step], v[3 * step]);
      keepGreater4(gathered, best + i, trace + i, index4);
    }
  }
  for (; i < count; ++i) keepGreater1(values[i * step], best + i, trace + i, index);
}

}  // namespace

void poolColumns(const PlacedShift* shifts, std::size_t numshift, const ColumnTarget& to,
                 std::int32_t jBegin, std::int32_t jEnd) {
  const std::ptrdiff_t height = to.max1Height;
  const std::ptrdiff_t step = to.subsample;
  // Rows go in blocks so that the SUM1 segments all shifts of a block read
  // stay in the first-level cache while the block's shifts pass.
  const std::int32_t blockRows = 128;
  for (std::int32_t j = jBegin; j < jEnd; ++j) {
    float* best = to.max1 + static_cast<std::ptrdiff_t>(j) * height;
    std::int32_t* trace = to.trace + static_cast<std::ptrdiff_t>(j) * height;
    for (std::int32_t block = 0; block < to.max1Height; block += blockRows) {
      const std::int32_t blockEnd = std::min(to.max1Height, block + blockRows);
      for (std::int32_t i = block; i < blockEnd; ++i) {
        best[i] = kNoResponse;
        trace[i] = 0;
      }
      for (std::size_t k = 0; k < numshift; ++k) {
        const PlacedShift& shift = shifts[k];
        if (j < shift.jLow || j >= shift.jEnd) continue;
        const std::int32_t low = std::max(block, shift.iLow);
        const std::int32_t end = std::min(blockEnd, shift.iEnd);
        if (low >= end) continue;
        const std::ptrdiff_t col = static_cast<std::ptrdiff_t>(j) * step + shift.colOff;
        // SUM1 element (i * subsample + rowOff, col) for MAX1 rows from low.
        const float* first =
            shift.source + col * to.sum1Height + (static_cast<std::ptrdiff_t>(low) * step + shift.rowOff);
        keepGreater(first, step, best + low, trace + low, end - low, static_cast<std::int32_t>(k));
      }
    }
  }
}

}  // namespace vx::pool::VX_LOOPS
