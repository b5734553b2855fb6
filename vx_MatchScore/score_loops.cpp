// Built twice, for the baseline and for AVX2; VX_LOOPS names the set. Every
// anchor keeps its own order of operations, so packing anchors into vector
// lanes leaves each sum's rounding as it is.
#include "vx_MatchScore/score_loops.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

namespace vx::score::VX_LOOPS {
namespace {

void subtractPenalty(float* __restrict s, std::int32_t begin, std::int32_t end,
                     Intermediate penalty) {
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

// One element over SUM2 column k (at s) of the strip, on its own.
void addElementToColumn(const PlacedElement& e, float* s, std::int32_t k, std::int32_t sum2Height) {
  const std::int32_t col = e.colOf[k];
  if (col < 0) {
    subtractPenalty(s, 0, sum2Height, e.penalty);
    return;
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

void addElement(const PlacedElement& e, float* strip, std::int32_t sum2Height,
                std::int32_t columns) {
  for (std::int32_t k = 0; k < columns; ++k) {
    addElementToColumn(e, strip + static_cast<std::ptrdiff_t>(k) * sum2Height, k, sum2Height);
  }
}

std::uint32_t bitsOf(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

float fromBits(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Whole vectors of anchor rows, for both instruction sets.
constexpr std::int32_t kRowsPerVector = 8;

// The low row of an element outside in a column: no row is at or after it.
constexpr std::int32_t kNoRow = 0x7fffffff;

// Zeros that an element outside in a column reads in the plain loop below.
constexpr std::int32_t kZeroRows = 4096;
alignas(32) const float kZeros[kZeroRows] = {};

// Rows [begin, end) of one column where every step is inside. A step is
// the term of addTerms, rounded before the next step; the value stays in a
// register between the steps instead of going back to the strip.
template <int count>
void addPlainRows(const float* const* m1, const Intermediate* lambda, const Intermediate* logZ,
                  const Intermediate* offset, float* __restrict s, std::int32_t begin,
                  std::int32_t end) {
  const float* __restrict in[count];
  Intermediate stepLambda[count], stepLogZ[count], stepOffset[count];
  for (int j = 0; j < count; ++j) {
    in[j] = m1[j];
    stepLambda[j] = lambda[j];
    stepLogZ[j] = logZ[j];
    stepOffset[j] = offset[j];
  }
  for (std::int32_t l = begin; l < end; ++l) {
    float value = s[l];
    for (int j = 0; j < count; ++j) {
      const Intermediate term =
          static_cast<Intermediate>(in[j][l]) * stepLambda[j] - stepLogZ[j] - stepOffset[j];
      value = static_cast<float>(term + static_cast<Intermediate>(value));
    }
    s[l] = value;
  }
}

// Rows [begin, end) of one column where some steps are outside: element j
// is inside on rows [low[j], high[j]) (above the plain rows only its low
// row counts, below them only its high row; with no plain rows, both) and
// subtracts its penalty, as subtractPenalty does, elsewhere. Both steps are
// formed and one is kept, so m1[j][l] must be readable on every row.
template <int count, bool above, bool below>
void addMixedRows(const float* const* m1, const std::int32_t* low, const std::int32_t* high,
                  const Intermediate* lambda, const Intermediate* logZ, const Intermediate* offset,
                  const Intermediate* penalty, float* __restrict s, std::int32_t begin,
                  std::int32_t end) {
  const float* __restrict in[count];
  Intermediate stepLambda[count], stepLogZ[count], stepOffset[count], stepPenalty[count];
  std::int32_t stepLow[count], stepHigh[count];
  for (int j = 0; j < count; ++j) {
    in[j] = m1[j];
    stepLambda[j] = lambda[j];
    stepLogZ[j] = logZ[j];
    stepOffset[j] = offset[j];
    stepPenalty[j] = penalty[j];
    stepLow[j] = low[j];
    stepHigh[j] = high[j];
  }
  for (std::int32_t l = begin; l < end; ++l) {
    float value = s[l];
    for (int j = 0; j < count; ++j) {
      const Intermediate term =
          static_cast<Intermediate>(in[j][l]) * stepLambda[j] - stepLogZ[j] - stepOffset[j];
      const float added = static_cast<float>(term + static_cast<Intermediate>(value));
      const float paid = static_cast<float>(static_cast<Intermediate>(value) - stepPenalty[j]);
      // A select in bits: a conditional here would stop the vectorising.
      const bool inside = (!above || l >= stepLow[j]) & (!below || l < stepHigh[j]);
      const std::uint32_t keep = 0u - static_cast<std::uint32_t>(inside);
      value = fromBits((bitsOf(added) & keep) | (bitsOf(paid) & ~keep));
    }
    s[l] = value;
  }
}

// `count` elements over every column of the strip, every anchor getting
// them in their order, each step rounded as in addTerms and subtractPenalty.
// In each column, the rows where every element inside in the column reads a
// MAX1 value take the plain loop; the rows around them, the mixed one, which
// forms both steps and keeps the one the row needs. Element j reads its MAX1
// run through in[j] + rowLow, and on the rows outside the run, the values
// before and after it (read, not kept); in a column where that would leave
// the map, the elements go one by one.
//
// An element outside in a column takes the plain loop as the term
// (0 * -0 - penalty) - 0 read from zeros: that is -penalty exactly, sign of
// zero included, and value + -penalty is value - penalty (a NaN penalty
// comes through both as itself). In columns taller than the zeros it takes
// the mixed loop instead.
template <int count>
void addGroup(const PlacedElement* elements, float* strip, std::int32_t sum2Height,
              std::int32_t columns) {
  Intermediate lambda[count], logZ[count], offset[count], penalty[count];
  for (int j = 0; j < count; ++j) {
    lambda[j] = static_cast<Intermediate>(elements[j].lambda);
    logZ[j] = static_cast<Intermediate>(elements[j].logZ);
    offset[j] = static_cast<Intermediate>(elements[j].elementOffset);
    penalty[j] = elements[j].penalty;
  }
  for (std::int32_t k = 0; k < columns; ++k) {
    float* __restrict s = strip + static_cast<std::ptrdiff_t>(k) * sum2Height;
    const float* in[count];
    std::int32_t low[count], high[count];
    Intermediate plainLambda[count], plainLogZ[count], plainOffset[count];
    std::int32_t plainLow = 0;
    std::int32_t plainHigh = sum2Height;
    bool readable = true;
    for (int j = 0; j < count; ++j) {
      const PlacedElement& e = elements[j];
      const std::int32_t col = e.colOf[k];
      const std::ptrdiff_t first =
          static_cast<std::ptrdiff_t>(col) * e.mapHeight + e.firstRow - e.rowLow;
      plainLambda[j] = lambda[j];
      plainLogZ[j] = logZ[j];
      plainOffset[j] = offset[j];
      if (col >= 0) {
        readable = readable && first >= 0 && first + sum2Height <= e.mapValues;
        in[j] = readable ? e.map + first : e.map;
        low[j] = e.rowLow;
        high[j] = e.rowHigh;
        plainLow = std::max(plainLow, e.rowLow);
        plainHigh = std::min(plainHigh, e.rowHigh);
        continue;
      }
      low[j] = kNoRow;  // l >= low and l < high both false
      high[j] = 0;
      if (sum2Height <= kZeroRows) {
        in[j] = kZeros;
        plainLambda[j] = static_cast<Intermediate>(-0.0);
        plainLogZ[j] = penalty[j];
        plainOffset[j] = 0;
      } else {
        in[j] = e.map;  // readable: sum2Height <= mapHeight
        plainLow = plainHigh = 0;
      }
    }
    if (!readable) {
      for (int j = 0; j < count; ++j) addElementToColumn(elements[j], s, k, sum2Height);
      continue;
    }
    // The mixed loop is right on inside rows too: it takes rows from the
    // plain one so that the plain one starts and runs in whole vectors.
    plainLow = (plainLow + kRowsPerVector - 1) / kRowsPerVector * kRowsPerVector;
    plainHigh = plainLow +
                std::max<std::int32_t>(0, plainHigh - plainLow) / kRowsPerVector * kRowsPerVector;
    if (plainHigh <= plainLow) plainLow = plainHigh = sum2Height;
    if (plainLow == plainHigh) {
      addMixedRows<count, true, true>(in, low, high, lambda, logZ, offset, penalty, s, 0,
                                      sum2Height);
      continue;
    }
    addMixedRows<count, true, false>(in, low, high, lambda, logZ, offset, penalty, s, 0, plainLow);
    addPlainRows<count>(in, plainLambda, plainLogZ, plainOffset, s, plainLow, plainHigh);
    addMixedRows<count, false, true>(in, low, high, lambda, logZ, offset, penalty, s, plainHigh,
                                     sum2Height);
  }
}

using GroupLoop = void (*)(const PlacedElement*, float*, std::int32_t, std::int32_t);

template <int... counts>
constexpr std::array<GroupLoop, sizeof...(counts)> groupLoops(
    std::integer_sequence<int, counts...>) {
  return {&addGroup<counts + 1>...};
}

}  // namespace

void addElements(const PlacedElement* elements, std::int32_t count, float* strip,
                 std::int32_t sum2Height, std::int32_t columns) {
  bool allConsecutive = true;
  for (std::int32_t j = 0; j < count; ++j)
    allConsecutive = allConsecutive && elements[j].consecutive;
  if (count == 1 || !allConsecutive) {
    // Skipping MAX1 rows: element by element, each on its own.
    for (std::int32_t j = 0; j < count; ++j) addElement(elements[j], strip, sum2Height, columns);
    return;
  }
  static constexpr auto loops = groupLoops(std::make_integer_sequence<int, kElementsTogether>());
  loops[static_cast<std::size_t>(count - 1)](elements, strip, sum2Height, columns);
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
  for (; n + 4 <= count; n += 4)
    seen4 = _mm_or_ps(seen4, _mm_cmpgt_ps(_mm_loadu_ps(values + n), limit4));
  above = above || _mm_movemask_ps(seen4) != 0;
  for (; n < count; ++n) above = above || values[n] > limit;
  return above;
}

}  // namespace vx::score::VX_LOOPS
