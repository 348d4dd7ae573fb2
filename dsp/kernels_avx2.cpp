// AVX2 variants, chosen at run time where the processor has AVX2. This file is built
// with -mavx2 and nothing more: with fused multiply-add enabled the compiler could
// merge the map's multiply and add, which rounds differently.
#include "dsp/kernels_simd.h"

#if FIF_HAVE_X86_SIMD

#ifdef __FMA__
#error "kernels_avx2.cpp must be built without fused multiply-add"
#endif

#include <immintrin.h>

#include <array>

#include "dsp/kernels.h"
#include "dsp/kernels_avx2.h"
#include "dsp/map_walk.h"
#include "dsp/screen.h"
#include "dsp/sketch.h"

namespace fif {

namespace {

void Dot8WideAvx2(const std::int16_t* blocks, const std::uint8_t* b, unsigned count,
                  std::uint32_t out[8]) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), avx2::Dot8WideReg(blocks, b, count));
}

std::uint64_t DotAvx2(const std::uint8_t* a, const std::uint8_t* b, unsigned count) {
  // 32-bit lanes: each adds count / 8 pairs of products below 2 * 255^2.
  __m256i acc = _mm256_setzero_si256();
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i x =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i y =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, y));
  }
  std::uint32_t lanes[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  std::uint64_t p = 0;
  for (std::uint32_t lane : lanes) p += lane;
  for (; i < count; ++i) p += static_cast<std::uint32_t>(a[i]) * b[i];
  return p;
}

// clamp(trunc(d * scale + offset), 0, 255) of four samples given as int32. max and
// min return their second operand for NaN, so NaN maps to 0 as in MapSample.
__m128i Map4(__m128i d, __m256d scale, __m256d offset) {
  __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d), scale), offset);
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  return _mm256_cvttpd_epi32(v);
}

std::uint32_t LaneSum(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

// trunc(d * scale + offset) of four samples given as int32, capped at 255 above; the
// clamp below 0 is left to the caller. min returns its second operand for NaN, and
// the conversion gives INT_MIN for NaN and anything below -2^31, which clamps to 0 as
// in MapSample.
inline __m128i Trunc4(__m128i d, __m256d scale, __m256d offset) {
  const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d), scale), offset);
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), v));
}

// Sixteen samples' squared differences, added to acc in pairs: the mapped samples
// clamped to 0..255 by packing them to bytes with unsigned saturation, then widened
// to 16 bits, so that one multiply-add squares and pairs them. Each lane adds at most
// count / 16 pairs below 2 * 255^2: 32 bits hold it.
inline __m256i Map16(const std::uint8_t* domain, const std::uint8_t* range, __m256d s, __m256d o,
                     __m256i acc) {
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(domain));
  const __m256i d0 = _mm256_cvtepu8_epi32(d);
  const __m256i d1 = _mm256_cvtepu8_epi32(_mm_srli_si128(d, 8));
  const __m128i low = _mm_packs_epi32(Trunc4(_mm256_castsi256_si128(d0), s, o),
                                      Trunc4(_mm256_extracti128_si256(d0, 1), s, o));
  const __m128i high = _mm_packs_epi32(Trunc4(_mm256_castsi256_si128(d1), s, o),
                                       Trunc4(_mm256_extracti128_si256(d1, 1), s, o));
  const __m256i mapped = _mm256_cvtepu8_epi16(_mm_packus_epi16(low, high));
  const __m256i r = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(range)));
  const __m256i diff = _mm256_sub_epi16(r, mapped);
  return _mm256_add_epi32(acc, _mm256_madd_epi16(diff, diff));
}

std::uint64_t MapErrorAvx2(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                           double scale, double offset);

// mapErrorWithin in double, as the reference forms each sample.
std::uint64_t MapErrorWithinDouble(const std::uint8_t* domain, const std::uint8_t* range,
                                   unsigned count, double scale, double offset,
                                   std::uint64_t limit) {
  const __m256d s = _mm256_set1_pd(scale);
  const __m256d o = _mm256_set1_pd(offset);
  if (count == 4) {
    // A block of side 2, the most frequent map: one register of four samples.
    std::uint32_t dr, rr;
    __builtin_memcpy(&dr, domain, 4);
    __builtin_memcpy(&rr, range, 4);
    const __m128i d = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(dr)));
    const __m128i r = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(rr)));
    const __m128i diff = _mm_sub_epi32(r, Map4(d, s, o));
    // Squares below 2^16, summed in pairs by one 16-bit multiply-add.
    const __m128i pairs = _mm_packs_epi32(diff, _mm_setzero_si128());
    __m128i x = _mm_madd_epi16(pairs, pairs);
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    const auto e = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(x)));
    return e <= limit ? e : limit + 1;
  }
  // Sixteen samples at a time, the running total checked after the first sixteen (a
  // quarter to a half of the maps at sides 8 and 16 pass the limit there) and then
  // every 48: the rest pass it anywhere up to the last row, and each check is a
  // horizontal sum and a branch the processor cannot foresee.
  unsigned i = 0;
  __m256i acc = _mm256_setzero_si256();
  if (count >= 64) {
    acc = Map16(domain, range, s, o, acc);
    if (LaneSum(acc) > limit) return limit + 1;
    for (i = 16; i + 48 <= count; i += 48) {
      acc = Map16(domain + i, range + i, s, o, acc);
      acc = Map16(domain + i + 16, range + i + 16, s, o, acc);
      acc = Map16(domain + i + 32, range + i + 32, s, o, acc);
      if (LaneSum(acc) > limit) return limit + 1;
    }
  }
  for (; i + 16 <= count; i += 16) {
    acc = Map16(domain + i, range + i, s, o, acc);
    if (LaneSum(acc) > limit) return limit + 1;
  }
  const std::uint64_t part = LaneSum(acc);
  // Every part summed was within the limit.
  if (i == count) return part;
  const std::uint64_t e = part + MapErrorAvx2(domain + i, range + i, count - i, scale, offset);
  return e <= limit ? e : limit + 1;
}

// The map in 32-bit fixed point, eight samples a register, for the fit's window of
// scales and offsets: S and O are scale and offset rounded to whole multiples of
// 2^-21, so d S + O (d <= 255) is within 255 * 2^-22 + 2^-22 < 128.1 * 2^-21 of the exact
// d scale + offset, and the double the reference truncates is within 2.5e-13 of that.
// Where the fixed value lies kDoubt or more from every whole number, both lie strictly
// between the same two, and the whole part of the fixed value, clamped to 0..255, is
// the reference's sample (which is 0 below 1 and 255 from 255 on). A map with any
// sample nearer than that is formed again in double: a few in a hundred at side 16.
constexpr int kFixedBits = 21;
constexpr int kDoubt = 160;

struct FixedMap {
  __m256i scale;
  // O + kDoubt: the whole part of d S + O + kDoubt is that of d S + O wherever that is
  // not in doubt, and its fraction below 2 kDoubt is exactly a doubt.
  __m256i offset;
  // Some sample's whole part may pass 255; else the cap at 255 changes nothing. The
  // largest is the one of d = 255, as S is not negative.
  bool capped;
};

// Both bounds in one comparison each and one branch: NaN fits neither.
bool FixedMapFits(double scale, double offset) {
  const __m128d v = _mm_set_pd(offset, scale);
  const __m128d fits = _mm_and_pd(_mm_cmp_pd(v, _mm_set_pd(-255.0, 0.0), _CMP_GE_OQ),
                                  _mm_cmp_pd(v, _mm_set_pd(255.0, 3.0), _CMP_LE_OQ));
  return _mm_movemask_pd(fits) == 3;
}

// Within the window, 255 S + |O| + kDoubt stays below 2^31. The products with 2^21
// are exact, and the conversion rounds them to nearest (the rounding mode every double
// here is formed in), both in one register.
FixedMap FixedMapOf(double scale, double offset) {
  const __m128d units =
      _mm_mul_pd(_mm_set_pd(offset, scale), _mm_set1_pd(static_cast<double>(1 << kFixedBits)));
  const __m128i whole = _mm_add_epi32(_mm_cvtpd_epi32(units), _mm_setr_epi32(0, kDoubt, 0, 0));
  const int top = 255 * _mm_cvtsi128_si32(whole) + _mm_extract_epi32(whole, 1);
  return {_mm256_broadcastd_epi32(whole), _mm256_broadcastd_epi32(_mm_srli_si128(whole, 4)),
          top >= (256 << kFixedBits)};
}

// Sixteen mapped samples in fixed point, the domain's eight at `low` and eight at
// `high`, as 16-bit lanes in the order low 0-3, high 0-3, low 4-7, high 4-7. Packing with
// unsigned saturation takes the whole parts below 0 to 0; none is above 1020, and none
// above 255 unless the map is capped. `nearest` keeps the smallest fraction seen, which
// is below 2 kDoubt when a sample was in doubt.
template <bool kCapped>
inline __m256i FixedMapped16(const std::uint8_t* low, const std::uint8_t* high, const FixedMap& m,
                             __m256i& nearest) {
  const __m256i fraction = _mm256_set1_epi32((1 << kFixedBits) - 1);
  const __m256i d0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)));
  const __m256i d1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
  const __m256i v0 = _mm256_add_epi32(_mm256_mullo_epi32(d0, m.scale), m.offset);
  const __m256i v1 = _mm256_add_epi32(_mm256_mullo_epi32(d1, m.scale), m.offset);
  nearest = _mm256_min_epi32(nearest, _mm256_and_si256(v0, fraction));
  nearest = _mm256_min_epi32(nearest, _mm256_and_si256(v1, fraction));
  const __m256i whole =
      _mm256_packus_epi32(_mm256_srai_epi32(v0, kFixedBits), _mm256_srai_epi32(v1, kFixedBits));
  if constexpr (!kCapped) return whole;
  return _mm256_min_epu16(whole, _mm256_set1_epi16(255));
}

// Sixteen samples' squared differences against the range's, in the same order, added
// to acc in pairs as Map16 does. The mapped samples come first, so that the range's
// sixteen can be the subtraction's operand in memory.
inline __m256i SquaredDifferences16(__m256i mapped, __m256i range, __m256i acc) {
  const __m256i diff = _mm256_sub_epi16(mapped, range);
  return _mm256_add_epi32(acc, _mm256_madd_epi16(diff, diff));
}

// The sixteens of a map in natural order: the range's put in the packed order.
struct NaturalSixteens {
  const std::uint8_t* domain;
  const std::uint8_t* range;

  template <bool kCapped>
  __m256i Add(unsigned i, const FixedMap& m, __m256i acc, __m256i& nearest) const {
    const __m256i r = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(range + i))),
        _MM_SHUFFLE(3, 1, 2, 0));
    return SquaredDifferences16(FixedMapped16<kCapped>(domain + i, domain + i + 8, m, nearest), r,
                                acc);
  }
};

// The sixteens of a map order.
struct OrderedSixteens {
  const std::uint8_t* domain;
  const std::uint16_t* eights;
  const std::int16_t* range;

  template <bool kCapped>
  __m256i Add(unsigned i, const FixedMap& m, __m256i acc, __m256i& nearest) const {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(range + i));
    const __m256i mapped =
        FixedMapped16<kCapped>(domain + eights[i / 8], domain + eights[i / 8 + 1], m, nearest);
    return SquaredDifferences16(mapped, r, acc);
  }
};

bool InDoubt(__m256i nearest) {
  return _mm256_movemask_epi8(_mm256_cmpgt_epi32(_mm256_set1_epi32(2 * kDoubt), nearest)) != 0;
}

// mapErrorWithin of a whole number of sixteens in fixed point, in the order asked for,
// checked after the first sixteen as the double form is, then every 80: its samples
// cost less than the double form's, so a check's horizontal sum and branch pay over a
// longer stretch. Each later check compares the sum as it was before the stretch's
// last sixteen (at side 16 after 80 and 160 samples), which the processor forms while
// that sixteen is mapped: a wrong guess of the branch is found out sooner.
constexpr unsigned kFixedCheckEvery = 80;

// The map's total, or limit + 1 once a part passes the limit; `doubt` when a sample
// summed was in doubt. kCount is the count where the caller fixes it (the sides the
// search maps most), so that the loops unroll with every offset fixed, and 0 where
// `count` gives it.
template <unsigned kCount, bool kCapped, class Sixteens>
[[gnu::always_inline]] inline std::uint64_t FixedWithin(const Sixteens& x, unsigned count,
                                                        const FixedMap& m, std::uint64_t limit,
                                                        bool& doubt) {
  if constexpr (kCount != 0) count = kCount;
  __m256i nearest = _mm256_set1_epi32(1 << kFixedBits);
  __m256i acc = x.template Add<kCapped>(0, m, _mm256_setzero_si256(), nearest);
  unsigned i = 16;
  if (count >= 64) {
    if (LaneSum(acc) > limit) {
      doubt = InDoubt(nearest);
      return limit + 1;
    }
#pragma GCC unroll 4
    for (; i + kFixedCheckEvery <= count; i += kFixedCheckEvery) {
#pragma GCC unroll 4
      for (unsigned j = i; j + 16 < i + kFixedCheckEvery; j += 16)
        acc = x.template Add<kCapped>(j, m, acc, nearest);
      const __m256i before = acc;
      acc = x.template Add<kCapped>(i + kFixedCheckEvery - 16, m, acc, nearest);
      if (LaneSum(before) > limit) {
        doubt = InDoubt(nearest);
        return limit + 1;
      }
    }
  }
#pragma GCC unroll 4
  for (; i < count; i += 16) acc = x.template Add<kCapped>(i, m, acc, nearest);
  doubt = InDoubt(nearest);
  const std::uint64_t e = LaneSum(acc);
  return e <= limit ? e : limit + 1;
}

// FixedWithin at 256 samples, the side the search spends most of its maps' time on: the
// checks after 16 (unless `firstCheck` is false), 96 and 176 samples, the later two
// lagged by a sixteen. A check after 240 would spare at most the last sixteen, and costs
// a horizontal sum and a branch in every map that runs that far. The sixteens unroll as
// one straight run, each check in its place.
template <bool kCapped, class Sixteens>
[[gnu::always_inline]] inline std::uint64_t FixedWithin256(const Sixteens& x, const FixedMap& m,
                                                           std::uint64_t limit, bool firstCheck,
                                                           bool& doubt) {
  // Bit k: the sum of the first k sixteens is checked while sixteen k is mapped.
  constexpr std::uint32_t kLaggedChecks = (1u << 5) | (1u << 10);
  __m256i nearest = _mm256_set1_epi32(1 << kFixedBits);
  __m256i acc = x.template Add<kCapped>(0, m, _mm256_setzero_si256(), nearest);
  if (firstCheck && LaneSum(acc) > limit) {
    doubt = InDoubt(nearest);
    return limit + 1;
  }
#pragma GCC unroll 16
  for (unsigned k = 1; k < 16; ++k) {
    const __m256i before = acc;
    acc = x.template Add<kCapped>(16 * k, m, acc, nearest);
    if (((kLaggedChecks >> k) & 1) != 0 && LaneSum(before) > limit) {
      doubt = InDoubt(nearest);
      return limit + 1;
    }
  }
  doubt = InDoubt(nearest);
  const std::uint64_t e = LaneSum(acc);
  return e <= limit ? e : limit + 1;
}

// The map's total by the form for its count, capped where it must be (a count not fixed
// takes the capped form only).
template <unsigned kCount, bool kCapped, class Sixteens>
[[gnu::always_inline]] inline std::uint64_t FixedWithinAt(const Sixteens& x, unsigned count,
                                                          const FixedMap& m, std::uint64_t limit,
                                                          bool firstCheck, bool& doubt) {
  if constexpr (kCount == 256)
    return FixedWithin256<kCapped>(x, m, limit, firstCheck, doubt);
  else
    return FixedWithin<kCount, kCapped>(x, count, m, limit, doubt);
}

template <unsigned kCount, class Sixteens>
[[gnu::always_inline]] inline std::uint64_t FixedWithinOf(const Sixteens& x, unsigned count,
                                                          const FixedMap& m, std::uint64_t limit,
                                                          bool firstCheck, bool& doubt) {
  if (m.capped || kCount == 0)
    return FixedWithinAt<kCount, true>(x, count, m, limit, firstCheck, doubt);
  return FixedWithinAt<kCount, false>(x, count, m, limit, firstCheck, doubt);
}

// mapErrorWithin in fixed point, a function for each count the search maps most, out of
// line: a call for four samples then saves and restores no more registers than it uses,
// and sets up no frame that only the sides 8 and 16 need. A doubt sends the map back to
// the double form from the start.
template <unsigned kCount, bool kOrdered>
[[gnu::noinline]] std::uint64_t MapErrorWithinFixed(const std::uint8_t* domain,
                                                    const std::uint8_t* range, unsigned count,
                                                    double scale, double offset,
                                                    std::uint64_t limit, const MapOrder* order,
                                                    bool firstCheck) {
  const FixedMap m = FixedMapOf(scale, offset);
  bool doubt = false;
  std::uint64_t e;
  if constexpr (kOrdered)
    e = FixedWithinOf<kCount>(OrderedSixteens{domain, order->eights, order->range}, count, m, limit,
                              firstCheck, doubt);
  else
    e = FixedWithinOf<kCount>(NaturalSixteens{domain, range}, count, m, limit, firstCheck, doubt);
  if (doubt) return MapErrorWithinDouble(domain, range, count, scale, offset, limit);
  return e;
}

template <unsigned kCount>
std::uint64_t MapErrorWithinFixedOf(const std::uint8_t* domain, const std::uint8_t* range,
                                    unsigned count, double scale, double offset,
                                    std::uint64_t limit, const MapOrder* order, bool firstCheck) {
  if (order != nullptr) {
    return MapErrorWithinFixed<kCount, true>(domain, range, count, scale, offset, limit, order,
                                             firstCheck);
  }
  return MapErrorWithinFixed<kCount, false>(domain, range, count, scale, offset, limit, order,
                                            firstCheck);
}

// Side 2 in fixed point: one register of four samples.
std::uint64_t MapErrorWithinFixed4(const std::uint8_t* domain, const std::uint8_t* range,
                                   double scale, double offset, std::uint64_t limit) {
  const FixedMap m = FixedMapOf(scale, offset);
  std::uint32_t dr, rr;
  __builtin_memcpy(&dr, domain, 4);
  __builtin_memcpy(&rr, range, 4);
  const __m128i d = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(dr)));
  const __m128i v = _mm_add_epi32(_mm_mullo_epi32(d, _mm256_castsi256_si128(m.scale)),
                                  _mm256_castsi256_si128(m.offset));
  const __m128i fraction = _mm_and_si128(v, _mm_set1_epi32((1 << kFixedBits) - 1));
  if (_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_set1_epi32(2 * kDoubt), fraction)) != 0)
    return MapErrorWithinDouble(domain, range, 4, scale, offset, limit);
  const __m128i whole = _mm_packs_epi32(_mm_srai_epi32(v, kFixedBits), _mm_setzero_si128());
  const __m128i mapped =
      _mm_min_epi16(_mm_max_epi16(whole, _mm_setzero_si128()), _mm_set1_epi16(255));
  const __m128i r = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(rr)));
  const __m128i diff = _mm_sub_epi16(r, mapped);
  __m128i x = _mm_madd_epi16(diff, diff);
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
  const auto e = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(x)));
  return e <= limit ? e : limit + 1;
}

// mapErrorWithin; at 256 samples with or without the check after the first sixteen
// (MapInput::firstCheck).
[[gnu::always_inline]] inline std::uint64_t MapErrorWithinAt(
    const std::uint8_t* domain, const std::uint8_t* range, unsigned count, double scale,
    double offset, std::uint64_t limit, const MapOrder* order, bool firstCheck) {
  if (!FixedMapFits(scale, offset))
    return MapErrorWithinDouble(domain, range, count, scale, offset, limit);
  switch (count) {
    case 4:
      return MapErrorWithinFixed4(domain, range, scale, offset, limit);
    case 16:
      return MapErrorWithinFixedOf<16>(domain, range, count, scale, offset, limit, order, true);
    case 64:
      return MapErrorWithinFixedOf<64>(domain, range, count, scale, offset, limit, order, true);
    case 256:
      return MapErrorWithinFixedOf<256>(domain, range, count, scale, offset, limit, order,
                                        firstCheck);
    default:
      if (count == 0 || count % 16 != 0)
        return MapErrorWithinDouble(domain, range, count, scale, offset, limit);
      return MapErrorWithinFixedOf<0>(domain, range, count, scale, offset, limit, order, true);
  }
}

std::uint64_t MapErrorWithinAvx2(const std::uint8_t* domain, const std::uint8_t* range,
                                 unsigned count, double scale, double offset, std::uint64_t limit,
                                 const MapOrder* order) {
  return MapErrorWithinAt(domain, range, count, scale, offset, limit, order, true);
}

std::uint64_t MapErrorAvx2(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                           double scale, double offset) {
  const __m256d s = _mm256_set1_pd(scale);
  const __m256d o = _mm256_set1_pd(offset);
  // Each lane adds at most count / 8 squares below 255^2: 32 bits hold it.
  __m256i acc = _mm256_setzero_si256();
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(domain + i)));
    const __m256i r =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(range + i)));
    const __m128i lo = Map4(_mm256_castsi256_si128(d), s, o);
    const __m128i hi = Map4(_mm256_extracti128_si256(d, 1), s, o);
    const __m256i diff = _mm256_sub_epi32(r, _mm256_set_m128i(hi, lo));
    acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(diff, diff));
  }
  if (i + 4 <= count) {
    std::uint32_t dr, rr;
    __builtin_memcpy(&dr, domain + i, 4);
    __builtin_memcpy(&rr, range + i, 4);
    const __m128i d = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(dr)));
    const __m128i r = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(rr)));
    const __m128i diff = _mm_sub_epi32(r, Map4(d, s, o));
    const __m256i low =
        _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_mullo_epi32(diff, diff), 0);
    acc = _mm256_add_epi32(acc, low);
    i += 4;
  }
  std::uint32_t lanes[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  std::uint64_t e = 0;
  for (std::uint32_t lane : lanes) e += lane;
  for (; i < count; ++i) {
    const int d = static_cast<int>(range[i]) - MapSample(domain[i], scale, offset);
    e += static_cast<std::uint64_t>(d * d);
  }
  return e;
}

// Four unsigned 32-bit values as doubles, exactly.
__m256d UnsignedToDouble(__m128i v) {
  const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi32(static_cast<int>(0x80000000u)));
  return _mm256_add_pd(_mm256_cvtepi32_pd(flipped), _mm256_set1_pd(2147483648.0));
}

// fit8 of a flat domain, out of line: the screen reports none to fit, and the hot
// path below keeps no registers for the call.
[[gnu::noinline]] unsigned Fit8Flat(const std::uint32_t dots[8], unsigned wanted, unsigned count,
                                    std::uint32_t rangeSum, std::uint32_t domainSum,
                                    double domainSpread, double domainMean, double scales[8],
                                    double offsets[8]) {
  return ScalarKernels().fit8(dots, wanted, count, rangeSum, domainSum, domainSpread, domainMean,
                              scales, offsets);
}

// What fit8 needs of a domain and its range block, as registers.
struct Fit8Sums {
  __m256d n;
  __m256d sums;  // range sum times domain sum
  __m256d spread;
  __m256d sr;
  __m256d sd;
  bool exact;  // the count is a power of two, and `inverse` its inverse
  __m256d inverse;
};

inline __m128i Load4(const std::uint32_t* dots) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots));
}

// fit's expressions for four candidates, in its order; bit k of the result for
// candidate k accepted.
inline unsigned Fit4(__m128i dots, const Fit8Sums& f, double scales[4], double offsets[4]) {
  const __m256d p = UnsignedToDouble(dots);
  const __m256d s = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(p, f.n), f.sums), f.spread);
  const __m256d above = _mm256_sub_pd(f.sr, _mm256_mul_pd(s, f.sd));
  const __m256d o = f.exact ? _mm256_mul_pd(above, f.inverse) : _mm256_div_pd(above, f.n);
  _mm256_storeu_pd(scales, s);
  _mm256_storeu_pd(offsets, o);
  __m256d ok = _mm256_and_pd(_mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_GE_OQ),
                             _mm256_cmp_pd(s, _mm256_set1_pd(3.0), _CMP_LE_OQ));
  ok = _mm256_and_pd(ok, _mm256_cmp_pd(o, _mm256_set1_pd(-255.0), _CMP_GE_OQ));
  ok = _mm256_and_pd(ok, _mm256_cmp_pd(o, _mm256_set1_pd(255.0), _CMP_LE_OQ));
  return static_cast<unsigned>(_mm256_movemask_pd(ok));
}

// The range block's part of Fit8Sums.
Fit8Sums RangeSums(unsigned count, std::uint32_t rangeSum) {
  Fit8Sums f;
  f.n = _mm256_set1_pd(static_cast<double>(count));
  f.sr = _mm256_set1_pd(static_cast<double>(rangeSum));
  f.exact = ExactInverse(count) != 0.0;
  f.inverse = _mm256_set1_pd(ExactInverse(count));
  return f;
}

// The domain's part; the product of the sums is below 2^63, so its signed conversion
// is the same double.
inline void SetDomain(Fit8Sums& f, std::uint32_t rangeSum, std::uint32_t domainSum,
                      double domainSpread) {
  const auto product = static_cast<std::int64_t>(static_cast<std::uint64_t>(rangeSum) * domainSum);
  f.sums = _mm256_set1_pd(static_cast<double>(product));
  f.spread = _mm256_set1_pd(domainSpread);
  f.sd = _mm256_set1_pd(static_cast<double>(domainSum));
}

// fit8 as two Fit4s, both fitted whatever is wanted: a branch on the mask would be
// foreseen wrongly for many domains, and a second division costs less than that.
unsigned Fit8Avx2(const std::uint32_t dots[8], unsigned wanted, unsigned count,
                  std::uint32_t rangeSum, std::uint32_t domainSum, double domainSpread,
                  double domainMean, double scales[8], double offsets[8]) {
  if (domainSpread == 0.0) {
    return Fit8Flat(dots, wanted, count, rangeSum, domainSum, domainSpread, domainMean, scales,
                    offsets);
  }
  Fit8Sums f = RangeSums(count, rangeSum);
  SetDomain(f, rangeSum, domainSum, domainSpread);
  const unsigned low = Fit4(Load4(dots), f, scales, offsets);
  const unsigned high = Fit4(Load4(dots + 4), f, scales + 4, offsets + 4);
  return (low | high << 4) & wanted;
}

// The set bits of every mask in increasing order, a byte each, the rest 0: the lanes
// a permutation packs a hit's wanted dot products from.
constexpr auto kWantedLanes = [] {
  std::array<std::uint64_t, 256> lanes{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned j = 0;
    for (unsigned k = 0; k < 8; ++k)
      if ((m >> k & 1) != 0) lanes[m] |= std::uint64_t{k} << (8 * j++);
  }
  return lanes;
}();

// A flat domain's hit through the reference, out of line as Fit8Flat is.
[[gnu::noinline]] void FitFlatHit(const FitInput& in, const screen::Hit& hit, FittedHit& out) {
  ScalarKernels().fitHits(in, &hit, 1, &out);
}

// fitHits with the range block's registers formed once (a call per hit and the forming
// of those registers were about a third of the work of fitting it), and each hit's
// wanted dot products packed into one register of four where they fit, as they do for
// nine hits in ten: the division is what the fit waits for, and a second one for an
// empty half cost more than the branch on the mask's count.
void FitHitsAvx2(const FitInput& in, const screen::Hit* hits, unsigned n, FittedHit* out) {
  Fit8Sums f = RangeSums(in.count, in.rangeSum);
  for (unsigned h = 0; h < n; ++h) {
    const screen::Hit& hit = hits[h];
    if (hit.mask == screen::kFlat) continue;
    const std::size_t e = hit.entry;
    FittedHit& fit = out[h];
    if (in.spreads[e] == 0.0) {
      FitFlatHit(in, hit, fit);
      continue;
    }
    const std::uint64_t lanes = kWantedLanes[hit.mask];
    const __m256i packed = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hit.dots)),
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(lanes))));
    SetDomain(f, in.rangeSum, in.sums[e], in.spreads[e]);
    const auto count = static_cast<unsigned>(_mm_popcnt_u32(hit.mask));
    unsigned accepted = Fit4(_mm256_castsi256_si128(packed), f, fit.scales, fit.offsets);
    if (count > 4) {
      accepted |= Fit4(_mm256_extracti128_si256(packed, 1), f, fit.scales + 4, fit.offsets + 4)
                  << 4;
    }
    __builtin_memcpy(fit.isometries, &lanes, sizeof lanes);
    fit.accepted = accepted & ((1u << count) - 1);
  }
}

// mapWalk at a count fixed where the search maps most (sides 2 to 16): the map's entry
// is inlined, so its choice of form is made at compile time and each map is a direct
// call of its form (side 2's inlined too), where the search made a call through the
// table and the entry chose again for every map.
template <unsigned kCount>
MapStop WalkAt(const MapInput& in, const screen::Hit* hits, const FittedHit* fits, unsigned n,
               std::uint64_t limit, MapCursor& cursor) {
  const unsigned count = kCount != 0 ? kCount : in.count;
  return WalkFitted(in, count, hits, fits, n, limit, cursor,
                    [&](const std::uint8_t* d, const std::uint8_t* r, double s, double o,
                        std::uint64_t l, const MapOrder* order) {
                      return MapErrorWithinAt(d, r, count, s, o, l, order, in.firstCheck);
                    });
}

MapStop MapWalkAvx2(const MapInput& in, const screen::Hit* hits, const FittedHit* fits, unsigned n,
                    std::uint64_t limit, MapCursor& cursor) {
  switch (in.count) {
    case 4:
      return WalkAt<4>(in, hits, fits, n, limit, cursor);
    case 16:
      return WalkAt<16>(in, hits, fits, n, limit, cursor);
    case 64:
      return WalkAt<64>(in, hits, fits, n, limit, cursor);
    case 256:
      return WalkAt<256>(in, hits, fits, n, limit, cursor);
    default:
      return WalkAt<0>(in, hits, fits, n, limit, cursor);
  }
}

// sketch::ScoreTile eight domains per register: the pairs of cells as 16-bit
// multiply-adds, then Finish's float operations in its order.
bool ScoreSketchesAvx2(const sketch::Tile& t, const sketch::Query& q, float out[64]) {
  constexpr unsigned kPairs = sketch::kCells / 2;
  __m256i pairs[kPairs];
  for (unsigned p = 0; p < kPairs; ++p) {
    const auto lo = static_cast<std::uint16_t>(q.range[2 * p]);
    const auto hi = static_cast<std::uint16_t>(q.range[2 * p + 1]);
    pairs[p] = _mm256_set1_epi32(static_cast<int>(lo | (static_cast<std::uint32_t>(hi) << 16)));
  }
  const __m256 unit = _mm256_set1_ps(q.unit), smax = _mm256_set1_ps(q.smax);
  const __m256 zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2.0f);
  const __m256 bar = _mm256_set1_ps(q.bar);
  __m256 any = _mm256_setzero_ps();
  for (unsigned v = 0; v < sketch::kTile; v += 8) {
    __m256i acc = _mm256_madd_epi16(
        pairs[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&t.sketch[0][v][0])));
    for (unsigned p = 1; p < kPairs; ++p) {
      acc = _mm256_add_epi32(
          acc,
          _mm256_madd_epi16(
              pairs[p], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&t.sketch[p][v][0]))));
    }
    const __m256 dot = _mm256_mul_ps(_mm256_cvtepi32_ps(acc), unit);
    __m256 s = _mm256_mul_ps(dot, _mm256_loadu_ps(&t.invEnergy[v]));
    s = _mm256_min_ps(_mm256_max_ps(s, zero), smax);
    const __m256 e = _mm256_mul_ps(
        s, _mm256_sub_ps(_mm256_mul_ps(s, _mm256_loadu_ps(&t.energy[v])), _mm256_mul_ps(two, dot)));
    _mm256_storeu_ps(out + v, e);
    any = _mm256_or_ps(any, _mm256_cmp_ps(e, bar, _CMP_LT_OQ));
  }
  return _mm256_movemask_ps(any) != 0;
}

}  // namespace

const Kernels& Avx2Kernels() {
  static const Kernels table = [] {
    Kernels t = ScalarKernels();
    t.name = "avx2";
    t.dot = DotAvx2;
    t.dot8Wide = Dot8WideAvx2;
    t.fit8 = Fit8Avx2;
    t.fitHits = FitHitsAvx2;
    t.mapError = MapErrorAvx2;
    t.mapErrorWithin = MapErrorWithinAvx2;
    t.mapWalk = MapWalkAvx2;
    t.screen = ScreenAvx2;
    t.screenTile = ScreenTileAvx2;
    t.scoreSketches = ScoreSketchesAvx2;
    return t;
  }();
  return table;
}

}  // namespace fif

#endif
