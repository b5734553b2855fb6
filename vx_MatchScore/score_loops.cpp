// Built twice, for the baseline and for AVX2; VX_LOOPS names the set. Every
// anchor keeps its own order of operations, so packing anchors into vector
// lanes leaves each sum's rounding as it is.
#include "vx_MatchScore/score_loops.hpp"

#include <immintrin.h>

#include <cstddef>

namespace vx::score::VX_LOOPS {
namespace {

void subtractPenalty(float* __restrict s, std::int32_t begin, std::int32_t end, Intermediate penalty) {
  for (std::int32_t l = begin; l < end; ++l) {
    s[l] = static_cast<float>(static_cast<Intermediate>(s[l]) - penalty);
  }
}

// s <- ((m1 * lambda - logZ) - elementOffset) + s, the term formed first.
void addTerms(const float* __restrict m1, float* __restrict s, std::int32_t count, float lambda,
              float logZ, float elementOffset) {
  const auto wideLambda = static_cast<Intermediate>(lambda);
  const auto wideLogZ = static_cast<Intermediate>(logZ);
  const auto wideOffset = static_cast<Intermediate>(elementOffset);
  for (std::int32_t l = 0; l < count; ++l) {
    const Intermediate term = static_cast<Intermediate>(m1[l]) * wideLambda - wideLogZ - wideOffset;
    s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
  }
}

void addGatheredTerms(const float* __restrict column, const std::int32_t* __restrict rowOf,
                      float* __restrict s, std::int32_t begin, std::int32_t end, float lambda,
                      float logZ, float elementOffset) {
  const auto wideLambda = static_cast<Intermediate>(lambda);
  const auto wideLogZ = static_cast<Intermediate>(logZ);
  const auto wideOffset = static_cast<Intermediate>(elementOffset);
  for (std::int32_t l = begin; l < end; ++l) {
    const Intermediate term =
        static_cast<Intermediate>(column[rowOf[l]]) * wideLambda - wideLogZ - wideOffset;
    s[l] = static_cast<float>(term + static_cast<Intermediate>(s[l]));
  }
}

}  // namespace

void addElement(const PlacedElement& e, float* strip, std::int32_t sum2Height, std::int32_t columns) {
  for (std::int32_t k = 0; k < columns; ++k) {
    float* s = strip + static_cast<std::ptrdiff_t>(k) * sum2Height;
    const std::int32_t col = e.colOf[k];
    if (col < 0) {
      subtractPenalty(s, 0, sum2Height, e.penalty);
      continue;
    }
    subtractPenalty(s, 0, e.rowLow, e.penalty);
    const float* column = e.map + static_cast<std::ptrdiff_t>(col) * e.mapHeight;
    if (e.consecutive) {
      addTerms(column + e.firstRow, s + e.rowLow, e.rowHigh - e.rowLow, e.lambda, e.logZ,
               e.elementOffset);
    } else {
      addGatheredTerms(column, e.rowOf, s, e.rowLow, e.rowHigh, e.lambda, e.logZ, e.elementOffset);
    }
    subtractPenalty(s, e.rowHigh, sum2Height, e.penalty);
  }
}

bool anyAbove(const float* values, std::ptrdiff_t count, float limit) {
  // Packed comparisons are false for NaN, as the scalar one is.
  std::ptrdiff_t n = 0;
  bool above = false;
#if defined(__AVX2__)
  __m256 seen8 = _mm256_setzero_ps();
  const __m256 limit8 = _mm256_set1_ps(limit);
  for (; n + 8 <= count; n += 8) {
    seen8 = _mm256_or_ps(seen8, _mm256_cmp_ps(_mm256_loadu_ps(values + n), limit8, _CMP_GT_OQ));
  }
  above = _mm256_movemask_ps(seen8) != 0;
#endif
  __m128 seen4 = _mm_setzero_ps();
  const __m128 limit4 = _mm_set1_ps(limit);
  for (; n + 4 <= count; n += 4) seen4 = _mm_or_ps(seen4, _mm_cmpgt_ps(_mm_loadu_ps(values + n), limit4));
  above = above || _mm_movemask_ps(seen4) != 0;
  for (; n < count; ++n) above = above || values[n] > limit;
  return above;
}

}  // namespace vx::score::VX_LOOPS
