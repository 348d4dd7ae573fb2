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
// screen::ThresholdOf (minpd and maxpd are its comparisons written as selections).
struct Thresholds4 {
  int skip;  // bit j: domain j is passed over
  double threshold[4];
};

inline Thresholds4 ThresholdsOf4(const screen::Input& in, std::size_t e) {
  Thresholds4 out;
  const __m256d sp = _mm256_loadu_pd(in.spreads + e);
  const __m256d sd =
      _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.sums + e)));
  const __m256d x = _mm256_mul_pd(_mm256_set1_pd(in.rangeSum), sd);
  const __m256d invN = _mm256_set1_pd(in.invN);
  const __m256d negative = _mm256_mul_pd(x, invN);
  if (!in.cutting) {
    out.skip = 0;
    _mm256_storeu_pd(out.threshold, negative);
    return out;
  }
  const __m256d root = _mm256_loadu_pd(in.rootSpreads + e);
  const __m256d lowShare = _mm256_loadu_pd(in.lowShares + e);
  const __m256d highShare = _mm256_loadu_pd(in.highShares + e);
  const __m256d high =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(highShare, _mm256_set1_pd(in.highScale))), invN);
  const __m256d cut1 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(root, _mm256_set1_pd(in.cutRoot))), invN);
  const __m256d low1 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(lowShare, _mm256_set1_pd(in.lowScale))), invN);
  const __m256d cut2 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(root, _mm256_set1_pd(in.cutRoot2))), invN);
  const __m256d low2 =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(lowShare, _mm256_set1_pd(in.lowScale2))), invN);
  const __m256d first = _mm256_min_pd(_mm256_min_pd(cut1, high), low1);
  const __m256d second = _mm256_min_pd(_mm256_min_pd(cut2, high), low2);
  const __m256d skipBelow = _mm256_max_pd(first, second);
  const __m256d largest =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(sp, _mm256_set1_pd(3.0 * screen::kGrow))),
                    _mm256_set1_pd(in.invNUp));
  out.skip = _mm256_movemask_pd(_mm256_cmp_pd(largest, skipBelow, _CMP_LT_OQ));
  _mm256_storeu_pd(out.threshold, _mm256_max_pd(negative, skipBelow));
  return out;
}

// The least dot product less 1 of each of the four domains, as four 32-bit lanes: an
// isometry is evaluated when its dot product is greater. A domain passed over gets
// 2^31 - 2, which no dot product exceeds.
inline __m128i BelowLeastOf4(const Thresholds4& t) {
  __m256d least = _mm256_ceil_pd(_mm256_loadu_pd(t.threshold));
  least = _mm256_min_pd(_mm256_max_pd(least, _mm256_setzero_pd()), _mm256_set1_pd(2147483647.0));
  const __m256d never = _mm256_castsi256_pd(_mm256_cmpgt_epi64(
      _mm256_and_si256(_mm256_set1_epi64x(t.skip), _mm256_setr_epi64x(1, 2, 4, 8)),
      _mm256_setzero_si256()));
  least = _mm256_blendv_pd(least, _mm256_set1_pd(2147483647.0), never);
  return _mm_sub_epi32(_mm256_cvtpd_epi32(least), _mm_set1_epi32(1));
}

}  // namespace fif::avx2
