#pragma once
// The screen's thresholds with AVX2, four domains of one range at a time, shared by
// every AVX2 screen; only files built with -mavx2 include it.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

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

// screen::ClampLine of four domains.
inline __m256d ClampLineOf4(const screen::Input& in, std::size_t e, __m256d x, __m256d sp,
                            __m256d sd, __m256d high, __m256d low) {
  const __m256d up = _mm256_cmp_pd(high, low, _CMP_LE_OQ);
  auto pick = [up](__m256d ifUp, __m256d ifDown) { return _mm256_blendv_pd(ifDown, ifUp, up); };
  auto floats = [e](const float* a) { return _mm256_cvtps_pd(_mm_loadu_ps(a + e)); };
  auto halves = [e](const std::uint16_t* a) {
    return _mm256_cvtepi32_pd(
        _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + e))));
  };
  auto words = [e](const std::uint32_t* a) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + e)));
  };
  const __m256d n = _mm256_set1_pd(in.n);
  const __m256d grow = _mm256_set1_pd(screen::kGrow);
  const __m256d margin = _mm256_set1_pd(1e-9);
  const __m256d largestProbe = _mm256_set1_pd(screen::kLargestProbe);
  const __m256d other = pick(low, high);
  const __m256d side = pick(sd, _mm256_sub_pd(_mm256_set1_pd(in.mirrorSum), sd));
  const __m256d room = pick(_mm256_set1_pd(in.highRoom), _mm256_set1_pd(in.lowRoom));
  const __m256d variance = _mm256_set1_pd(in.variance);
  const __m256d square = _mm256_set1_pd(in.clampSquare);
  __m256d line = _mm256_set1_pd(-HUGE_VAL);
  for (unsigned p = 0; p < screen::kProbes; ++p) {
    const __m256d k = _mm256_set1_pd(screen::TailRank(p));
    const __m256d inverse =
        pick(floats(in.tailInverses[2 * p]), floats(in.tailInverses[2 * p + 1]));
    const __m256d sum = pick(halves(in.tailSums[2 * p]), halves(in.tailSums[2 * p + 1]));
    const __m256d squares = pick(words(in.tailSquares[2 * p]), words(in.tailSquares[2 * p + 1]));
    const __m256d s = _mm256_min_pd(
        _mm256_mul_pd(_mm256_mul_pd(room, inverse), _mm256_set1_pd(screen::kShrink)), largestProbe);
    const __m256d first = _mm256_sub_pd(_mm256_mul_pd(n, sum), _mm256_mul_pd(k, side));
    const __m256d second = _mm256_add_pd(
        _mm256_sub_pd(
            _mm256_mul_pd(_mm256_mul_pd(n, n), squares),
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), n), side), sum)),
        _mm256_mul_pd(_mm256_mul_pd(k, side), side));
    const __m256d ss = _mm256_mul_pd(s, s);
    const __m256d a =
        _mm256_add_pd(_mm256_mul_pd(ss, second), _mm256_mul_pd(_mm256_mul_pd(k, room), room));
    const __m256d b =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), s), room), first);
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), b);
    const __m256d over = _mm256_mul_pd(
        _mm256_mul_pd(
            _mm256_max_pd(_mm256_add_pd(_mm256_sub_pd(a, b),
                                        _mm256_mul_pd(margin, _mm256_add_pd(a, magnitude))),
                          _mm256_setzero_pd()),
            _mm256_set1_pd(in.invNUp)),
        grow);
    const __m256d fitted = _mm256_mul_pd(_mm256_mul_pd(ss, sp), grow);
    const __m256d rest = _mm256_sub_pd(_mm256_sub_pd(variance, fitted),
                                       _mm256_mul_pd(margin, _mm256_add_pd(variance, fitted)));
    const __m256d above =
        _mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(rest, square), over),
                      _mm256_mul_pd(margin, _mm256_add_pd(_mm256_add_pd(rest, square), over)));
    const __m256d proven = _mm256_and_pd(
        _mm256_cmp_pd(above, _mm256_setzero_pd(), _CMP_GT_OQ),
        _mm256_cmp_pd(
            _mm256_mul_pd(_mm256_mul_pd(above, above), _mm256_set1_pd(screen::kShrink)),
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), square), over), grow),
            _CMP_GT_OQ));
    const __m256d probe = _mm256_blendv_pd(
        _mm256_set1_pd(HUGE_VAL),
        _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(s, sp)), _mm256_set1_pd(in.invN)),
        _mm256_cmp_pd(s, largestProbe, _CMP_LT_OQ));
    line = _mm256_max_pd(
        line, _mm256_blendv_pd(_mm256_set1_pd(-HUGE_VAL), _mm256_min_pd(probe, other), proven));
  }
  return line;
}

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
  __m256d skipBelow = _mm256_max_pd(first, second);
  if (in.tailSums[0] != nullptr && in.count >= screen::kClampFrom) {
    const __m256d open = _mm256_cmp_pd(skipBelow, cut1, _CMP_LT_OQ);
    if (_mm256_movemask_pd(open) != 0) {
      const __m256d line = ClampLineOf4(in, e, x, sp, sd, high, low1);
      skipBelow = _mm256_blendv_pd(skipBelow, _mm256_max_pd(skipBelow, line), open);
    }
  }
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
