#pragma once
// The screen's thresholds with AVX2, four domains of one range at a time, shared by
// every AVX2 screen; only files built with -mavx2 include it.
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "dsp/screen.h"

namespace fif::avx2 {

// The least dot product each isometry needs, from a threshold: P >= T for a whole
// number P is P >= ceil(T), and every P lies in 0 .. 2^31 - 2.
inline int LeastDot(double threshold) {
  const double t = std::ceil(threshold);
  return t <= 0.0 ? 0 : t >= 2147483647.0 ? 2147483647 : static_cast<int>(t);
}

// The thresholds of four domains at once, lane by lane the very operations of
// screen::ThresholdOf (minpd and maxpd are its comparisons written as selections). A
// screen that meets the same four domains with many ranges loads their part once
// (Domain4Of) and forms each range's part from it (RangeOf4).
struct Domain4 {
  __m256d sum, root, lowShare, highShare;
  __m256d grownSpread;  // the spread times 3 kGrow
};

inline Domain4 Domain4Of(const screen::Input& level, std::size_t e) {
  return {_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(level.sums + e))),
          _mm256_loadu_pd(level.rootSpreads + e), _mm256_loadu_pd(level.lowShares + e),
          _mm256_loadu_pd(level.highShares + e),
          _mm256_mul_pd(_mm256_loadu_pd(level.spreads + e), _mm256_set1_pd(3.0 * screen::kGrow))};
}

// A range's scalars of screen::ThresholdOf, each in every lane.
struct Range4Scales {
  __m256d rangeSum, invN, highScale, cutRoot, lowScale, cutRoot2, lowScale2, invNUp;
  bool cutting;
};

__attribute__((always_inline)) inline Range4Scales Range4ScalesOf(const screen::Input& in) {
  return {_mm256_set1_pd(in.rangeSum),  _mm256_set1_pd(in.invN),     _mm256_set1_pd(in.highScale),
          _mm256_set1_pd(in.cutRoot),   _mm256_set1_pd(in.lowScale), _mm256_set1_pd(in.cutRoot2),
          _mm256_set1_pd(in.lowScale2), _mm256_set1_pd(in.invNUp),   in.cutting};
}

// One range's thresholds of four domains; `never` is all ones in the lane of a domain
// passed over.
struct Range4 {
  __m256d threshold, never;
};

__attribute__((always_inline)) inline Range4 RangeOf4(const Range4Scales& r, const Domain4& d) {
  const __m256d x = _mm256_mul_pd(r.rangeSum, d.sum);
  const __m256d negative = _mm256_mul_pd(x, r.invN);
  if (!r.cutting) return {negative, _mm256_setzero_pd()};
  const __m256d high =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(d.highShare, r.highScale)), r.invN);
  const __m256d cut1 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(d.root, r.cutRoot)), r.invN);
  const __m256d low1 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(d.lowShare, r.lowScale)), r.invN);
  const __m256d cut2 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(d.root, r.cutRoot2)), r.invN);
  const __m256d low2 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(d.lowShare, r.lowScale2)), r.invN);
  const __m256d first = _mm256_min_pd(_mm256_min_pd(cut1, high), low1);
  const __m256d second = _mm256_min_pd(_mm256_min_pd(cut2, high), low2);
  const __m256d skipBelow = _mm256_max_pd(first, second);
  const __m256d largest = _mm256_mul_pd(_mm256_add_pd(x, d.grownSpread), r.invNUp);
  return {_mm256_max_pd(negative, skipBelow), _mm256_cmp_pd(largest, skipBelow, _CMP_LT_OQ)};
}

struct Thresholds4 {
  int skip;  // bit j: domain j is passed over
  double threshold[4];
};

inline Thresholds4 ThresholdsOf4(const screen::Input& in, std::size_t e) {
  const Range4 r = RangeOf4(Range4ScalesOf(in), Domain4Of(in, e));
  Thresholds4 out;
  out.skip = _mm256_movemask_pd(r.never);
  _mm256_storeu_pd(out.threshold, r.threshold);
  return out;
}

// The least dot product less 1 of each of the four domains, as four 32-bit lanes: an
// isometry is evaluated when its dot product is greater. A domain passed over gets
// 2^31 - 2, which no dot product exceeds.
__attribute__((always_inline)) inline __m128i BelowLeastOf4(const Range4& r) {
  __m256d least = _mm256_ceil_pd(r.threshold);
  least = _mm256_min_pd(_mm256_max_pd(least, _mm256_setzero_pd()), _mm256_set1_pd(2147483647.0));
  least = _mm256_blendv_pd(least, _mm256_set1_pd(2147483647.0), r.never);
  return _mm_sub_epi32(_mm256_cvtpd_epi32(least), _mm_set1_epi32(1));
}

inline __m128i BelowLeastOf4(const Thresholds4& t) {
  const __m256d never = _mm256_castsi256_pd(_mm256_cmpgt_epi64(
      _mm256_and_si256(_mm256_set1_epi64x(t.skip), _mm256_setr_epi64x(1, 2, 4, 8)),
      _mm256_setzero_si256()));
  return BelowLeastOf4(Range4{_mm256_loadu_pd(t.threshold), never});
}

// The largest of eight 32-bit lanes: which of the eight versions' cell products
// decides the cell pre-bound.
inline std::int32_t LargestOf8(__m256i v) {
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(m);
}

}  // namespace fif::avx2
