// Built twice, for the baseline and for AVX2; VX_LOOPS names the set.
#include "vx_PeakPool/pool_loops.hpp"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace vx::pool::VX_LOOPS {
namespace {

constexpr float kNoResponse = -1e10f;

// A shift that reads inside the map for the column being pooled: position i
// reads column[i * step + rowOff] for i in [iLow, iEnd).
struct ColumnShift {
  const float* column;
  std::ptrdiff_t rowOff;
  std::int32_t iLow;
  std::int32_t iEnd;
  std::int32_t index;
};

// Each position keeps the first strictly greater value in shift order. The
// packed maximum returns its first operand only when it is strictly greater
// (a NaN on either side gives the second), which is the same rule, and the
// trace takes the new index under the same comparison's mask. The best
// value and its index stay in registers while all shifts of a block pass.
// Without kTrace only the maximum is kept: the MAX1 maps alone.
#if defined(__AVX2__)
template <bool kTrace>
struct Lanes8 {
  __m256 best = _mm256_set1_ps(kNoResponse);
  __m256 trace = _mm256_setzero_ps();  // int32 indices, held as float bits
  void keep(__m256 v, __m256 index) {
    if constexpr (kTrace)
      trace = _mm256_blendv_ps(trace, index, _mm256_cmp_ps(v, best, _CMP_GT_OQ));
    best = _mm256_max_ps(v, best);
  }
};

// Positions i .. i+7 of shift s. Step 2 keeps the even lanes of two loads
// in the order positions 0 1 4 5 2 3 6 7, which storeSwapped puts right; the
// caller keeps the last position read below iEnd - 1, so the odd value past
// it still lies in the map.
template <int kStep>
inline __m256 load8(const ColumnShift& s, std::ptrdiff_t step, std::ptrdiff_t i) {
  if (kStep != 0) step = kStep;
  const float* v = s.column + i * step + s.rowOff;
  if (kStep == 1) return _mm256_loadu_ps(v);
  if (kStep == 2) return _mm256_shuffle_ps(_mm256_loadu_ps(v), _mm256_loadu_ps(v + 8), 0x88);
  return _mm256_setr_ps(v[0], v[step], v[2 * step], v[3 * step], v[4 * step], v[5 * step],
                        v[6 * step], v[7 * step]);
}

// The same positions for the last block of a run: step 2 keeps the odd
// lanes of two loads that start one value early, in the same order, so no
// value past the last position's is read; the caller keeps the first
// position above the run's start, so the value before it lies in the map.
template <int kStep>
inline __m256 loadLast8(const ColumnShift& s, std::ptrdiff_t step, std::ptrdiff_t i) {
  if (kStep != 2) return load8<kStep>(s, step, i);
  const float* v = s.column + i * 2 + s.rowOff;
  return _mm256_shuffle_ps(_mm256_loadu_ps(v - 1), _mm256_loadu_ps(v + 7), 0xDD);
}

// Positions i .. i+7 of the lanes into the MAX1 column, and the trace column.
template <bool kTrace>
inline void store8(const Lanes8<kTrace>& lanes, bool swapped, float* best, std::int32_t* trace,
                   std::ptrdiff_t i) {
  __m256 b = lanes.best;
  __m256 t = lanes.trace;
  if (swapped) {
    b = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(b), 0xD8));
    if constexpr (kTrace) t = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(t), 0xD8));
  }
  _mm256_storeu_ps(best + i, b);
  if constexpr (kTrace) _mm256_storeu_ps(reinterpret_cast<float*>(trace + i), t);
}
#endif

template <bool kTrace>
struct Lanes4 {
  __m128 best = _mm_set1_ps(kNoResponse);
  __m128 trace = _mm_setzero_ps();
  void keep(__m128 v, __m128 index) {
    if constexpr (kTrace) {
      const __m128 better = _mm_cmpgt_ps(v, best);
      trace = _mm_or_ps(_mm_and_ps(better, index), _mm_andnot_ps(better, trace));
    }
    best = _mm_max_ps(v, best);
  }
};

template <int kStep>
inline __m128 load4(const ColumnShift& s, std::ptrdiff_t step, std::ptrdiff_t i) {
  if (kStep != 0) step = kStep;
  const float* v = s.column + i * step + s.rowOff;
  if (kStep == 1) return _mm_loadu_ps(v);
  if (kStep == 2) return _mm_shuffle_ps(_mm_loadu_ps(v), _mm_loadu_ps(v + 4), 0x88);
  return _mm_setr_ps(v[0], v[step], v[2 * step], v[3 * step]);
}

template <int kStep>
inline __m128 loadLast4(const ColumnShift& s, std::ptrdiff_t step, std::ptrdiff_t i) {
  if (kStep != 2) return load4<kStep>(s, step, i);
  const float* v = s.column + i * 2 + s.rowOff;
  return _mm_shuffle_ps(_mm_loadu_ps(v - 1), _mm_loadu_ps(v + 3), 0xDD);
}

template <bool kTrace>
inline void store4(const Lanes4<kTrace>& lanes, float* best, std::int32_t* trace,
                   std::ptrdiff_t i) {
  _mm_storeu_ps(best + i, lanes.best);
  if constexpr (kTrace) _mm_storeu_ps(reinterpret_cast<float*>(trace + i), lanes.trace);
}

inline __m128 indexBits4(std::int32_t index) { return _mm_castsi128_ps(_mm_set1_epi32(index)); }

// Asks for the values a block reads, one column further on: columns are
// short runs that the hardware's stream detection picks up too late, so
// each column's values are fetched while the one before is pooled.
inline void fetchAhead(const float* values, std::ptrdiff_t count) {
  for (std::ptrdiff_t o = 0; o < count; o += 16)
    _mm_prefetch(reinterpret_cast<const char*>(values + o), _MM_HINT_T0);
}

// Rows [low, end) one at a time: near the top or bottom, where some shifts
// fall outside, and runs too short for a vector block.
template <bool kTrace>
void poolRows(const std::vector<ColumnShift>& active, std::ptrdiff_t step, std::int32_t low,
              std::int32_t end, float* best, std::int32_t* trace) {
  for (std::int32_t i = low; i < end; ++i) {
    float b = kNoResponse;
    std::int32_t t = 0;
    for (const ColumnShift& s : active) {
      if (i < s.iLow || i >= s.iEnd) continue;
      const float v = s.column[i * step + s.rowOff];
      // Selects rather than a branch: which shift wins is data, not pattern.
      const bool better = v > b;
      t = better ? s.index : t;
      b = better ? v : b;
    }
    best[i] = b;
    if constexpr (kTrace) trace[i] = t;
  }
}

#if defined(__AVX2__)
// Shifts [first, last) in table order on the kLanes * 8 positions from i.
template <int kStep, bool kTrace, int kLanes>
inline void keepBlock(Lanes8<kTrace>* block, const ColumnShift* first, const ColumnShift* last,
                      std::ptrdiff_t step, std::ptrdiff_t nextColumn, std::ptrdiff_t i) {
  for (const ColumnShift* s = first; s != last; ++s) {
    const __m256 index = _mm256_castsi256_ps(_mm256_set1_epi32(s->index));
    fetchAhead(s->column + i * step + s->rowOff + nextColumn, 8 * kLanes * step);
#pragma GCC unroll 4
    for (int l = 0; l < kLanes; ++l) block[l].keep(load8<kStep>(*s, step, i + 8 * l), index);
  }
}

// Every shift in table order on the kLanes * 8 positions from i, stored.
template <int kStep, bool kTrace, int kLanes>
inline void poolBlock(const std::vector<ColumnShift>& active, std::ptrdiff_t step,
                      std::ptrdiff_t nextColumn, std::ptrdiff_t i, float* best,
                      std::int32_t* trace) {
  Lanes8<kTrace> block[kLanes];
  keepBlock<kStep, kTrace, kLanes>(block, active.data(), active.data() + active.size(), step,
                                   nextColumn, i);
#pragma GCC unroll 4
  for (int l = 0; l < kLanes; ++l) store8(block[l], kStep == 2, best, trace, i + 8 * l);
}

// Rows from low in blocks of kLanes * 8, the shifts cut into kGroups runs
// in table order, run g working on the block g blocks behind run 0's: each
// block still takes every shift in table order, one run after the other,
// its lanes handed on in registers. Where SUM1 columns lie a whole number
// of 4 kB apart, the up to 21 columns one block reads fall into the same
// cache sets and evict each other; runs on different blocks read different
// sets. Returns the first row not pooled.
template <int kStep, bool kTrace, int kGroups, int kLanes>
std::int32_t poolStaggeredOf(const std::vector<ColumnShift>& active, std::ptrdiff_t step,
                             std::ptrdiff_t nextColumn, std::int32_t low, std::int32_t end,
                             float* best, std::int32_t* trace) {
  constexpr std::int32_t kRows = 8 * kLanes;
  const std::int32_t spare = kStep == 2 ? 1 : 0;
  const std::int32_t blocks = (end - spare - low) / kRows;
  const std::size_t n = active.size();
  if (blocks < kGroups || n < kGroups) return low;
  const ColumnShift* bounds[kGroups + 1];
  for (int g = 0; g <= kGroups; ++g) bounds[g] = active.data() + (n * g) / kGroups;
  const bool swapped = kStep == 2;
  Lanes8<kTrace> state[kGroups][kLanes];
  for (std::int32_t t = 0; t < blocks + kGroups - 1; ++t) {
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      const std::int32_t b = t - g;
      if (b < 0 || b >= blocks) continue;
      keepBlock<kStep, kTrace, kLanes>(state[g], bounds[g], bounds[g + 1], step, nextColumn,
                                       low + kRows * b);
      if (g == kGroups - 1) {
#pragma GCC unroll 4
        for (int l = 0; l < kLanes; ++l)
          store8(state[g][l], swapped, best, trace, low + kRows * b + 8 * l);
      }
    }
#pragma GCC unroll 4
    for (int g = kGroups - 1; g > 0; --g)
#pragma GCC unroll 4
      for (int l = 0; l < kLanes; ++l) state[g][l] = state[g - 1][l];
#pragma GCC unroll 4
    for (int l = 0; l < kLanes; ++l) state[0][l] = Lanes8<kTrace>{};
  }
  return low + kRows * blocks;
}

// Two runs on blocks of 32 rows: measured fastest on maps of 1024 rows
// (three runs, blocks of 8 or 16 rows, or 24 and 48, were slower).
template <int kStep, bool kTrace>
std::int32_t poolStaggered(const std::vector<ColumnShift>& active, std::ptrdiff_t step,
                           std::ptrdiff_t nextColumn, std::int32_t low, std::int32_t end,
                           float* best, std::int32_t* trace) {
  return poolStaggeredOf<kStep, kTrace, 2, 4>(active, step, nextColumn, low, end, best, trace);
}
#endif

// Rows [low, end) where every shift reads inside the map: blocks of
// vectors with the shifts in table order, then one position at a time.
// kStep is the subsample when it is 1 or 2, and 0 for any other.
template <int kStep, bool kTrace>
void poolInside(const std::vector<ColumnShift>& active, std::ptrdiff_t step,
                std::ptrdiff_t nextColumn, std::int32_t low, std::int32_t end, float* best,
                std::int32_t* trace, bool staggered) {
  std::int32_t i = low;
  // A step-2 vector of n positions reads 2n values, one past its last
  // position's: it needs one more position inside the map.
  if (kStep != 0) step = kStep;
  const std::int32_t spare = kStep == 2 ? 1 : 0;
#if defined(__AVX2__)
  const bool swapped = kStep == 2;
  if (staggered) i = poolStaggered<kStep, kTrace>(active, step, nextColumn, i, end, best, trace);
  for (; i + 32 + spare <= end; i += 32) {
    poolBlock<kStep, kTrace, 4>(active, step, nextColumn, i, best, trace);
  }
  for (; i + 16 + spare <= end; i += 16) {
    poolBlock<kStep, kTrace, 2>(active, step, nextColumn, i, best, trace);
  }
  for (; i + 8 + spare <= end; i += 8) {
    Lanes8<kTrace> a;
    for (const ColumnShift& s : active)
      a.keep(load8<kStep>(s, step, i), _mm256_castsi256_ps(_mm256_set1_epi32(s.index)));
    store8(a, swapped, best, trace, i);
  }
#else
  (void)staggered;
  for (; i + 8 + spare <= end; i += 8) {
    Lanes4<kTrace> a, b;
    for (const ColumnShift& s : active) {
      const __m128 index = indexBits4(s.index);
      fetchAhead(s.column + i * step + s.rowOff + nextColumn, 8 * step);
      a.keep(load4<kStep>(s, step, i), index);
      b.keep(load4<kStep>(s, step, i + 4), index);
    }
    store4(a, best, trace, i);
    store4(b, best, trace, i + 4);
  }
#endif
  for (; i + 4 + spare <= end; i += 4) {
    Lanes4<kTrace> a;
    for (const ColumnShift& s : active) a.keep(load4<kStep>(s, step, i), indexBits4(s.index));
    store4(a, best, trace, i);
  }
  // The rows left over go as one last block ending at the run's end; it
  // overlaps rows already pooled, which it writes again with the same bits.
#if defined(__AVX2__)
  if (i < end && end - 8 >= low + spare) {
    const std::int32_t last = end - 8;
    Lanes8<kTrace> a;
    for (const ColumnShift& s : active)
      a.keep(loadLast8<kStep>(s, step, last), _mm256_castsi256_ps(_mm256_set1_epi32(s.index)));
    store8(a, swapped, best, trace, last);
    i = end;
  }
#endif
  if (i < end && end - 4 >= low + spare) {
    const std::int32_t last = end - 4;
    Lanes4<kTrace> a;
    for (const ColumnShift& s : active)
      a.keep(loadLast4<kStep>(s, step, last), indexBits4(s.index));
    store4(a, best, trace, last);
    i = end;
  }
  poolRows<kTrace>(active, step, i, end, best, trace);
}

}  // namespace

namespace {

template <bool kTrace>
void poolColumnsOf(const PlacedShift* shifts, std::size_t numshift, const ColumnTarget& to,
                   std::int32_t jBegin, std::int32_t jEnd) {
  const std::ptrdiff_t height = to.max1Height;
  const std::ptrdiff_t step = to.subsample;
  std::vector<ColumnShift> active;
  active.reserve(numshift);
  for (std::int32_t j = jBegin; j < jEnd; ++j) {
    float* best = to.max1 + static_cast<std::ptrdiff_t>(j) * height;
    std::int32_t* trace = kTrace ? to.trace + static_cast<std::ptrdiff_t>(j) * height : nullptr;
    // The shifts that read inside the map in this column, in table order,
    // and the rows where all of them do.
    active.clear();
    std::int32_t insideLow = 0;
    std::int32_t insideEnd = to.max1Height;
    for (std::size_t k = 0; k < numshift; ++k) {
      const PlacedShift& shift = shifts[k];
      if (j < shift.jLow || j >= shift.jEnd || shift.iLow >= shift.iEnd) continue;
      const std::ptrdiff_t col = static_cast<std::ptrdiff_t>(j) * step + shift.colOff;
      active.push_back({shift.source + col * to.sum1Height, shift.rowOff, shift.iLow, shift.iEnd,
                        static_cast<std::int32_t>(k)});
      insideLow = std::max(insideLow, shift.iLow);
      insideEnd = std::min(insideEnd, shift.iEnd);
    }
    if (insideLow >= insideEnd) {
      poolRows<kTrace>(active, step, 0, to.max1Height, best, trace);
      continue;
    }
    poolRows<kTrace>(active, step, 0, insideLow, best, trace);
    if (step == 1) {
      poolInside<1, kTrace>(active, step, step * to.sum1Height, insideLow, insideEnd, best, trace,
                            to.staggered);
    } else if (step == 2) {
      poolInside<2, kTrace>(active, step, step * to.sum1Height, insideLow, insideEnd, best, trace,
                            to.staggered);
    } else {
      poolInside<0, kTrace>(active, step, step * to.sum1Height, insideLow, insideEnd, best, trace,
                            to.staggered);
    }
    poolRows<kTrace>(active, step, insideEnd, to.max1Height, best, trace);
  }
}

}  // namespace

void poolColumns(const PlacedShift* shifts, std::size_t numshift, const ColumnTarget& to,
                 std::int32_t jBegin, std::int32_t jEnd) {
  if (to.trace != nullptr) {
    poolColumnsOf<true>(shifts, numshift, to, jBegin, jEnd);
  } else {
    poolColumnsOf<false>(shifts, numshift, to, jBegin, jEnd);
  }
}

}  // namespace vx::pool::VX_LOOPS
