// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_MatchPeaks/collapse_loops.hpp"

#include <immintrin.h>

namespace vx::peaks::VX_LOOPS {
namespace {

// The values that print a diagnostic: above 1000 (exact in single, so the
// single comparison is the double one).
constexpr float kLoud = 1000.0f;

#if defined(__AVX2__)
// Where v is strictly greater than the best (never for NaN), the value, the
// template and the resolution are taken; returns the lanes above 1000.
inline __m256 keepBetter8(__m256 v, float* best, std::int32_t* templ, std::int32_t* res, __m256i iT,
                          __m256i iR) {
  // Equal scores keep what is stored, so the map passed earliest wins a tie, as in
  // collapseCellByCell.
  const __m256 b = _mm256_loadu_ps(best);
  const __m256 better = _mm256_cmp_ps(v, b, _CMP_GT_OQ);
  // A compared lane is all ones or all zeros, so the same bits select whole int32 lanes below.
  const __m256i mask = _mm256_castps_si256(better);
  _mm256_storeu_ps(best, _mm256_blendv_ps(b, v, better));
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(templ));
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(res));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(templ), _mm256_blendv_epi8(t, iT, mask));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(res), _mm256_blendv_epi8(r, iR, mask));
  // Tests v rather than the stored best: a value above 1000 that loses to a higher one must still
  // be reported.
  return _mm256_cmp_ps(v, _mm256_set1_ps(kLoud), _CMP_GT_OQ);
}
#endif

// Takes b where mask is set and a elsewhere, bit by bit, so each mask lane must be all ones or all
// zeros.
inline __m128i blend4(__m128i a, __m128i b, __m128i mask) {
  return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}

// The four-lane form of keepBetter8, with and/andnot in place of the blend instructions; a NaN in
// v compares false here too.
inline __m128 keepBetter4(__m128 v, float* best, std::int32_t* templ, std::int32_t* res, __m128i iT,
                          __m128i iR) {
  const __m128 b = _mm_loadu_ps(best);
  const __m128 better = _mm_cmpgt_ps(v, b);
  const __m128i mask = _mm_castps_si128(better);
  _mm_storeu_ps(best, _mm_or_ps(_mm_and_ps(better, v), _mm_andnot_ps(better, b)));
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(templ));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(res));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(templ), blend4(t, iT, mask));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(res), blend4(r, iR, mask));
  return _mm_cmpgt_ps(v, _mm_set1_ps(kLoud));
}

}  // namespace

// Runs the widest loop first and hands y on, so each row is visited once. With height 15, the AVX2
// build takes rows 0-7, 8-11, then 12-14 singly; the baseline takes 0-3, 4-7, 8-11, then 12-14.
bool keepBetter(const float* column, const std::int32_t* rowOf, bool direct,
                const ReferenceColumn& to, std::int32_t iT, std::int32_t iR) {
  float* best = to.bestScore;
  std::int32_t* templ = to.bestTemplate;
  std::int32_t* res = to.bestResolution;
  const std::int32_t n = to.height;
  std::int32_t y = 0;
  __m128 loud4 = _mm_setzero_ps();
#if defined(__AVX2__)
  const __m256i iT8 = _mm256_set1_epi32(iT);
  const __m256i iR8 = _mm256_set1_epi32(iR);
  __m256 loud8 = _mm256_setzero_ps();
  for (; y + 8 <= n; y += 8) {
    // A direct column is read contiguously, which avoids the gather; the gather's scale of 4 is
    // the size of a float.
    const __m256 v =
        direct ? _mm256_loadu_ps(column + y)
               : _mm256_i32gather_ps(
                     column, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowOf + y)), 4);
    loud8 = _mm256_or_ps(loud8, keepBetter8(v, best + y, templ + y, res + y, iT8, iR8));
  }
  // Folds both halves into four lanes, so the single test after the next loop covers the
  // eight-wide rows as well.
  loud4 = _mm_or_ps(_mm256_castps256_ps128(loud8), _mm256_extractf128_ps(loud8, 1));
#endif
  const __m128i iT4 = _mm_set1_epi32(iT);
  const __m128i iR4 = _mm_set1_epi32(iR);
  for (; y + 4 <= n; y += 4) {
    const std::int32_t* r = rowOf + y;
    // _mm_setr_ps puts its first argument in lane 0, which lines r[0] up with best[y].
    const __m128 v = direct ? _mm_loadu_ps(column + y)
                            : _mm_setr_ps(column[r[0]], column[r[1]], column[r[2]], column[r[3]]);
    loud4 = _mm_or_ps(loud4, keepBetter4(v, best + y, templ + y, res + y, iT4, iR4));
  }
  bool loud = _mm_movemask_ps(loud4) != 0;
  // At most three rows are left here.
  for (; y < n; ++y) {
    const float v = column[direct ? y : rowOf[y]];
    loud = loud || v > kLoud;
    if (v > best[y]) {
      best[y] = v;
      templ[y] = iT;
      res[y] = iR;
    }
  }
  // When this is true and a console is set, collapseOntoReference drops its grid and runs
  // collapseCellByCell; otherwise the grid filled here is used.
  return loud;
}

}  // namespace vx::peaks::VX_LOOPS
