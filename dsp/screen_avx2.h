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

// A rough first pass over eight domains of one range in single precision, for a screen
// that meets most (range, domain) pairs with no isometry to evaluate: from the largest
// of a domain's eight dot products it tells whether the domain may have one to
// evaluate, so that a range and group of four with none left needs no exact threshold.
// It only rules out what RangeOf4 rules out too; RangeOf4 still decides every hit.
//
// Every range of one screen is against the same level, so has the same n. At sides 2
// and 4 the sums are below 2^12 and the spreads below 2^23, whole numbers a float holds
// exactly, and so is four times a dot product, below 2^22. The rough pass works on four
// times each line of the second bound: with the range's factors taken over n once, a
// line (x + a b) invN, x = Sr Sd and a b one of root cutRoot2, highShare highScale,
// lowShare lowScale2, is Sd (4 Sr invN') + a (4 b invN'), invN' = invN (1 - 2e-6). Both
// terms are not negative, but for the low line of a range with Sr = 0, where the x term
// is 0 and the line, lowShare (at most 255 n) times -1e-6 n over n, is above -0.005.
// Each term takes at most three roundings in floats (the two factors and their product)
// and the sum one more, so the float line is within 2.4e-7 of its value relative and
// the double within 1e-15: with the 2e-6 taken off, the float line is below four times
// the double one, or 0 with it, or on that negative low line negative as well. Rounding
// is monotone, so the least of the float lines, the rough bound, is below four times the
// double `second` when that is positive, and not positive when it is not. `second` is
// at most the threshold T, the larger of `negative` and both bounds.
//
// A domain is ruled out when four times its largest dot product is below the rough
// bound: then every one of its dot products is below T, as the bound is positive. It
// is passed over when four times the largest scale's line, Sd (4 Sr invNUp') + 3 sp
// (4 invNUp'), invNUp' = invNUp (1 + 2e-6), is below the rough bound: that line takes
// as many roundings with every term not negative, so it is above four times its
// double, and the double line is below `second`: RangeOf4 passes the domain over too.
// Both tests are one: a domain is left when the smaller of the two numbers reaches the
// bound. A flat domain gets the exact answer of the flat test. A range that cuts
// nothing evaluates every domain with a dot product at least at its mean, which every
// domain has: its lines are -inf, so that nothing is ruled out.
struct Domain8 {
  __m256 sum, root, lowShare, highShare;
  __m256 largest;                    // four times the largest scale's line, less the x term
  __m256 flat;                       // all ones in the lane of a flat domain
  __m256 twiceValue, nValueSquared;  // of a flat domain: 2 v and n v^2
  bool anyFlat;
};

__attribute__((always_inline)) inline __m256 Narrow8(const double* v) {
  return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(v + 4)),
                         _mm256_cvtpd_ps(_mm256_loadu_pd(v)));
}

inline Domain8 Domain8Of(const screen::Input& level, std::size_t e) {
  const __m256 sp = Narrow8(level.spreads + e);
  const __m256 overN = _mm256_set1_ps(static_cast<float>(4.0 * level.invNUp * (1.0 + 2e-6)));
  Domain8 d{
      _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(level.sums + e))),
      Narrow8(level.rootSpreads + e),
      Narrow8(level.lowShares + e),
      Narrow8(level.highShares + e),
      _mm256_mul_ps(_mm256_mul_ps(sp, _mm256_set1_ps(3.0f)), overN),
      _mm256_cmp_ps(sp, _mm256_setzero_ps(), _CMP_EQ_OQ),
      _mm256_setzero_ps(),
      _mm256_setzero_ps(),
      false};
  d.anyFlat = _mm256_movemask_ps(d.flat) != 0;
  if (d.anyFlat) {
    const __m256 v = _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(level.highs + e))));
    d.twiceValue = _mm256_add_ps(v, v);
    d.nValueSquared =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(static_cast<float>(level.n)), v), v);
  }
  return d;
}

// A range's factors of the rough pass, each in every lane: four times Sr, cutRoot2,
// highScale and lowScale2 over n, taken smaller, and four times Sr over n taken larger.
struct Range8Scales {
  __m256 sumDown, cutRoot2, highScale, lowScale2, sumUp;
  __m256 rangeSum, squares, flatLimit;  // Sr, Srr; the flat limit rounded down to a whole
                                        // number, at most 2^24
};

inline Range8Scales Range8ScalesOf(const screen::Input& in) {
  const double down = 4.0 * in.invN * (1.0 - 2e-6);
  auto lanes = [](double v) { return _mm256_set1_ps(static_cast<float>(v)); };
  // A range that cuts nothing gets lines of -inf: a domain that is not flat has root,
  // highShare and lowShare positive, so its bound is -inf, which every number reaches.
  auto line = [&](double v) { return lanes(in.cutting ? v * down : -HUGE_VAL); };
  const double flatLimit = std::floor(in.flatLimit);
  return {lanes(in.rangeSum * down),
          line(in.cutRoot2),
          line(in.highScale),
          line(in.lowScale2),
          lanes(in.rangeSum * (4.0 * in.invNUp * (1.0 + 2e-6))),
          lanes(in.rangeSum),
          lanes(in.squares),
          lanes(flatLimit < 16777216.0 ? flatLimit : 16777216.0)};
}

// All ones in the lane of each of eight domains that the rough pass leaves, from four
// times the largest of its dot products.
__attribute__((always_inline)) inline __m256 RoughLeftOf8(const Range8Scales& r, const Domain8& d,
                                                          __m256 fourLargest) {
  const __m256 lines = _mm256_min_ps(
      _mm256_min_ps(_mm256_mul_ps(d.root, r.cutRoot2), _mm256_mul_ps(d.highShare, r.highScale)),
      _mm256_mul_ps(d.lowShare, r.lowScale2));
  __m256 bound = _mm256_add_ps(_mm256_mul_ps(d.sum, r.sumDown), lines);
  if (d.anyFlat) {
    // A flat domain's total, (Srr - 2 v Sr) + n v^2, takes whole numbers below 2^24 at
    // every step: the float is the double of screen::FlatTotal, and at most the flat
    // limit exactly when at most its whole part. The domain is left through a bound no
    // number is below, and ruled out through one every number is.
    const __m256 total = _mm256_add_ps(
        _mm256_sub_ps(r.squares, _mm256_mul_ps(d.twiceValue, r.rangeSum)), d.nValueSquared);
    const __m256 within = _mm256_cmp_ps(total, r.flatLimit, _CMP_LE_OQ);
    const __m256 flatBound =
        _mm256_blendv_ps(_mm256_set1_ps(HUGE_VALF), _mm256_set1_ps(-HUGE_VALF), within);
    bound = _mm256_blendv_ps(bound, flatBound, d.flat);
  }
  const __m256 largest = _mm256_add_ps(_mm256_mul_ps(d.sum, r.sumUp), d.largest);
  return _mm256_cmp_ps(_mm256_min_ps(fourLargest, largest), bound, _CMP_GE_OQ);
}

// A rough first pass at sides 8 and 16, eight domains of one range in single
// precision: it finds the domains that RangeOf4 passes over and those that
// screen::CellsRuleOut rules out, so that they need no dot products, and tells most dot
// products of the others from the exact threshold. It only rules out what the exact
// step rules out too, and takes only what it takes; where it cannot tell, the exact
// threshold decides.
//
// Each line of the two bounds is (x + a b) invN with x = Sr Sd and a b one of root
// cutRoot, highShare highScale, lowShare lowScale and their second-bound kin, and
// `negative` is x invN. Sums are below 2^16, exact in a float. Every term is not
// negative but for the second low line of a range with Sr = 0, where lowScale2 < 0:
// that line is negative in floats as in doubles, and so is the least of its bound's
// lines. A line of terms not negative takes at most seven roundings in floats (x, the
// two inputs of a b and their product, the sum, 1 / n and the product), so it is
// within 4.2e-7 of its value relative, the double within 4e-16; with 1 / n taken 6e-7
// smaller the float line is below the double one by 1.7e-7 relative or is 0 with it.
// Rounding is monotone, so the least of a bound's float lines is below the double
// least as well, and the larger of the two bounds and `negative` in floats, the rough
// threshold, is below the double threshold T whenever it is positive. The largest
// scale's line, with 1 / n taken 6e-7 larger (six roundings, every term not negative),
// is above its double and positive, so when it stays below the larger rough bound that
// bound is positive and the double bounds are above it: RangeOf4 passes the domain
// over too. A range that cuts nothing has `negative` for its threshold and passes
// nothing over.
//
// The cell reach, (largestLow + rangeHighRoot highRoot) kGrow in doubles, is in floats
// a sum of terms not negative times 1 + 2e-6, with six roundings (the three inputs, the
// product, the sum and the last product): above the double reach. The rough bar, the rough
// threshold times the cell area (a power of two, exact), is below the double bar
// T m kShrink when positive; when it is not, a reach is never below it. So a domain
// whose rough reach is below its rough bar is ruled out by the double test too.
// A flat domain is always left for the exact test.
//
// The same lines give the other side, so that most domains need no exact threshold at
// all: with 1 / n taken 6e-7 larger, each float line of terms not negative is above
// its double, and so is `negative`. Where the second bound has its negative line, it
// is negative and below the first bound (whose terms are never negative) in floats as
// in doubles, so the larger of the two bounds is a line of terms not negative either
// way, and the rough upper threshold, the larger of that line and `negative`, is at
// least T. The largest scale's line with 1 / n taken 6e-7 smaller is below its double;
// where it reaches the rough upper line, RangeOf4 keeps the domain (`kept`). A dot
// product P below 2^24 (at most 256 * 255^2) is exact in a float: P at least the upper
// threshold is at least T, P below the rough threshold is below T (that threshold is
// then positive), and only a P between the two, or a domain not surely kept, needs the
// exact threshold to tell. The margin need only exceed the floats' 4.2e-7: on smooth
// pictures many dot products lie within a few millionths of T, and each one the two
// thresholds leave between them costs an exact threshold, so it is kept narrow.
struct CellDomain8 {
  __m256 sum, root, lowShare, highShare, tripleSpread, highRoot;
  unsigned flats;  // bit j: domain j is flat
};

inline CellDomain8 CellDomain8Of(const screen::Input& level, std::size_t e) {
  const __m256 sp = Narrow8(level.spreads + e);
  return {_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(level.sums + e))),
          Narrow8(level.rootSpreads + e),
          Narrow8(level.lowShares + e),
          Narrow8(level.highShares + e),
          _mm256_mul_ps(sp, _mm256_set1_ps(3.0f)),
          Narrow8(level.highRoots + e),
          static_cast<unsigned>(
              _mm256_movemask_ps(_mm256_cmp_ps(sp, _mm256_setzero_ps(), _CMP_EQ_OQ)))};
}

// A range's scalars of the rough pass at sides 8 and 16, each in every lane.
struct CellRange8 {
  __m256 rangeSum, cutRoot, cutRoot2, highScale, lowScale, lowScale2, invNDown, invNUp;
  __m256 highRoot, area;
  bool cutting;
};

inline CellRange8 CellRange8Of(const screen::Input& in) {
  auto lanes = [](double v) { return _mm256_set1_ps(static_cast<float>(v)); };
  return {lanes(in.rangeSum),
          lanes(in.cutRoot),
          lanes(in.cutRoot2),
          lanes(in.highScale),
          lanes(in.lowScale),
          lanes(in.lowScale2),
          lanes(in.invN * (1.0 - 6e-7)),
          lanes(in.invNUp * (1.0 + 6e-7)),
          lanes(in.rangeHighRoot),
          lanes(in.cellArea),
          in.cutting};
}

// The rough thresholds of eight domains; bit j of `passed` when domain j is passed
// over. A dot product below `least` is below T, one at least `surely` at least T; a
// domain not surely kept has -inf and +inf there, which leave every dot product in
// doubt.
struct RoughCells8 {
  __m256 threshold;
  unsigned passed;
  __m256 least, surely;
};

__attribute__((always_inline)) inline RoughCells8 RoughCellsOf8(const CellRange8& r,
                                                                const CellDomain8& d) {
  const __m256 x = _mm256_mul_ps(r.rangeSum, d.sum);
  const __m256 negative = _mm256_mul_ps(x, r.invNDown);
  const __m256 negativeUp = _mm256_mul_ps(x, r.invNUp);
  if (!r.cutting) return {negative, 0, negative, negativeUp};
  const __m256 high = _mm256_mul_ps(d.highShare, r.highScale);
  const __m256 first = _mm256_min_ps(_mm256_min_ps(_mm256_mul_ps(d.root, r.cutRoot), high),
                                     _mm256_mul_ps(d.lowShare, r.lowScale));
  const __m256 second = _mm256_min_ps(_mm256_min_ps(_mm256_mul_ps(d.root, r.cutRoot2), high),
                                      _mm256_mul_ps(d.lowShare, r.lowScale2));
  const __m256 bound = _mm256_add_ps(x, _mm256_max_ps(first, second));
  const __m256 skipBelow = _mm256_mul_ps(bound, r.invNDown);
  const __m256 skipAbove = _mm256_mul_ps(bound, r.invNUp);
  const __m256 scaled = _mm256_add_ps(x, d.tripleSpread);
  const __m256 largest = _mm256_mul_ps(scaled, r.invNUp);
  const __m256 least = _mm256_mul_ps(scaled, r.invNDown);
  const __m256 threshold = _mm256_max_ps(negative, skipBelow);
  const __m256 kept = _mm256_cmp_ps(least, skipAbove, _CMP_GE_OQ);
  const __m256 infinity = _mm256_set1_ps(HUGE_VALF);
  return {threshold,
          static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(largest, skipBelow, _CMP_LT_OQ))),
          _mm256_blendv_ps(_mm256_set1_ps(-HUGE_VALF), threshold, kept),
          _mm256_blendv_ps(infinity, _mm256_max_ps(negativeUp, skipAbove), kept)};
}

// Bit j when the rough cell reach of domain j, from the largest of its eight sums of
// cell products, stays below its rough bar.
__attribute__((always_inline)) inline unsigned RoughCellsRuleOutOf8(const CellRange8& r,
                                                                    const CellDomain8& d,
                                                                    __m256i largestLow,
                                                                    __m256 threshold) {
  const __m256 reach = _mm256_mul_ps(
      _mm256_add_ps(_mm256_cvtepi32_ps(largestLow), _mm256_mul_ps(r.highRoot, d.highRoot)),
      _mm256_set1_ps(1.0f + 2e-6f));
  return static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_cmp_ps(reach, _mm256_mul_ps(threshold, r.area), _CMP_LT_OQ)));
}

// The largest of eight 32-bit lanes: which of the eight versions' cell products
// decides the cell pre-bound.
inline std::int32_t LargestOf8(__m256i v) {
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(m);
}

// The largest of each of four registers' eight lanes, as four lanes.
__attribute__((always_inline)) inline __m128i LargestOf4(const __m256i v[4]) {
  const __m256i m01 =
      _mm256_max_epi32(_mm256_unpacklo_epi32(v[0], v[1]), _mm256_unpackhi_epi32(v[0], v[1]));
  const __m256i m23 =
      _mm256_max_epi32(_mm256_unpacklo_epi32(v[2], v[3]), _mm256_unpackhi_epi32(v[2], v[3]));
  const __m256i m =
      _mm256_max_epi32(_mm256_unpacklo_epi64(m01, m23), _mm256_unpackhi_epi64(m01, m23));
  return _mm_max_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
}

// screen::CellsRuleOut lane by lane for four domains, from their largest sums of cell
// products, their HighRoots and thresholds, and the range's HighRoot and cell area in
// every lane: bit j when domain j is ruled out.
__attribute__((always_inline)) inline unsigned CellsRuleOutOf4(__m128i largest,
                                                               const double* highRoots,
                                                               __m256d threshold,
                                                               __m256d rangeHighRoot,
                                                               __m256d area) {
  const __m256d reach =
      _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(largest),
                                  _mm256_mul_pd(rangeHighRoot, _mm256_loadu_pd(highRoots))),
                    _mm256_set1_pd(screen::kGrow));
  const __m256d bar =
      _mm256_mul_pd(_mm256_mul_pd(threshold, area), _mm256_set1_pd(screen::kShrink));
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(reach, bar, _CMP_LT_OQ)));
}

}  // namespace fif::avx2
