// AVX2 variants, chosen at run time where the processor has AVX2. This file is built
// with -mavx2 and nothing more: with fused multiply-add enabled the compiler could
// merge the map's multiply and add, which rounds differently.
#include "square/kernels_simd.h"

#if FIF_HAVE_X86_SIMD

#ifdef __FMA__
#error "kernels_avx2.cpp must be built without fused multiply-add"
#endif

#include <immintrin.h>

#include <cmath>

#include "square/kernels.h"
#include "square/screen.h"

namespace {

// Side 2: the eight blocks are two registers and the domain four samples repeated.
__attribute__((always_inline)) inline __m256i Dot8WideOf4(const std::int16_t* blocks, const std::uint8_t* b) {
  std::uint32_t raw;
  __builtin_memcpy(&raw, b, 4);
  const __m128i d4 = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(raw)));
  const __m256i d = _mm256_broadcastq_epi64(d4);
  const auto* v = reinterpret_cast<const __m256i*>(blocks);
  // m0 = [b0 b0 b1 b1 | b2 b2 b3 b3] as pairs of partial sums, m1 the same for b4..b7.
  const __m256i m0 = _mm256_madd_epi16(_mm256_loadu_si256(v), d);
  const __m256i m1 = _mm256_madd_epi16(_mm256_loadu_si256(v + 1), d);
  // hadd gives [b0 b1 b4 b5 | b2 b3 b6 b7].
  const __m256i sums = _mm256_hadd_epi32(m0, m1);
  return _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// [sum of a, of b, ..., of h] from eight vectors of partial sums.
__attribute__((always_inline)) inline __m256i Sum8(const __m256i acc[8]) {
  const __m256i ab = _mm256_hadd_epi32(acc[0], acc[1]);
  const __m256i cd = _mm256_hadd_epi32(acc[2], acc[3]);
  const __m256i ef = _mm256_hadd_epi32(acc[4], acc[5]);
  const __m256i gh = _mm256_hadd_epi32(acc[6], acc[7]);
  // Per 128-bit half: [a b c d] and [e f g h] partial sums.
  const __m256i abcd = _mm256_hadd_epi32(ab, cd);
  const __m256i efgh = _mm256_hadd_epi32(ef, gh);
  const __m256i lo = _mm256_permute2x128_si256(abcd, efgh, 0x20);
  const __m256i hi = _mm256_permute2x128_si256(abcd, efgh, 0x31);
  return _mm256_add_epi32(lo, hi);
}

// The eight dot products as one register of 32-bit lanes.
inline __m256i Dot8WideReg(const std::int16_t* blocks, const std::uint8_t* b, unsigned count) {
  if (count == 4) return Dot8WideOf4(blocks, b);
  __m256i acc[8];
  for (auto& a : acc) a = _mm256_setzero_si256();
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    for (unsigned k = 0; k < 8; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + k * count + i));
      acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, d));
    }
  }
  __m256i sums = Sum8(acc);
  if (i == count) return sums;
  std::uint32_t tail[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(tail), sums);
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned t = i; t < count; ++t) tail[k] += static_cast<std::uint32_t>(blocks[k * count + t]) * b[t];
  }
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail));
}

void Dot8WideAvx2(const std::int16_t* blocks, const std::uint8_t* b, unsigned count,
                  std::uint32_t out[8]) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Dot8WideReg(blocks, b, count));
}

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
  const __m256d sd = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.sums + e)));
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
  const __m256d high = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(highShare, _mm256_set1_pd(in.highScale))), invN);
  const __m256d cut1 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(root, _mm256_set1_pd(in.cutRoot))), invN);
  const __m256d low1 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(lowShare, _mm256_set1_pd(in.lowScale))), invN);
  const __m256d cut2 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(root, _mm256_set1_pd(in.cutRoot2))), invN);
  const __m256d low2 = _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(lowShare, _mm256_set1_pd(in.lowScale2))), invN);
  const __m256d first = _mm256_min_pd(_mm256_min_pd(cut1, high), low1);
  const __m256d second = _mm256_min_pd(_mm256_min_pd(cut2, high), low2);
  const __m256d skipBelow = _mm256_max_pd(first, second);
  const __m256d largest =
      _mm256_mul_pd(_mm256_add_pd(x, _mm256_mul_pd(sp, _mm256_set1_pd(3.0 * screen::kGrow))), _mm256_set1_pd(in.invNUp));
  out.skip = _mm256_movemask_pd(_mm256_cmp_pd(largest, skipBelow, _CMP_LT_OQ));
  _mm256_storeu_pd(out.threshold, _mm256_max_pd(negative, skipBelow));
  return out;
}

// screen::Scan with the thresholds formed exactly as there, four domains at a time,
// and the eight dot products of a domain compared with its threshold at once.
template <typename Dot>
__attribute__((always_inline)) inline std::size_t ScreenWith(const screen::Input& in, std::size_t first,
                                                            std::size_t last, unsigned* mask,
                                                            std::uint32_t dots[8], Dot dot) {
  // One domain, its threshold known: true when it is a hit.
  auto test = [&](std::size_t e, double threshold) {
    const __m256i p = dot(in.samples + e * in.count);
    const __m256i pass = _mm256_cmpgt_epi32(p, _mm256_set1_epi32(LeastDot(threshold) - 1));
    const auto m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
    if (m == 0) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dots), p);
    *mask = m;
    return true;
  };
  // One domain from scratch, flat ones included.
  auto single = [&](std::size_t e) {
    if (in.spreads[e] == 0.0) {
      if (screen::FlatTotal(in, static_cast<double>(in.highs[e])) > in.flatLimit) return false;
      *mask = screen::kFlat;
      return true;
    }
    const screen::Verdict v = screen::ThresholdOf(in, e);
    return !v.skip && test(e, v.threshold);
  };
  std::size_t e = first;
  for (; e + 4 <= last; e += 4) {
    const __m256d sp = _mm256_loadu_pd(in.spreads + e);
    if (_mm256_movemask_pd(_mm256_cmp_pd(sp, _mm256_setzero_pd(), _CMP_EQ_OQ)) != 0) {
      for (std::size_t j = e; j < e + 4; ++j) {
        if (single(j)) return j;
      }
      continue;
    }
    const Thresholds4 t = ThresholdsOf4(in, e);
    for (unsigned j = 0; j < 4; ++j) {
      if ((t.skip >> j & 1) == 0 && test(e + j, t.threshold[j])) return e + j;
    }
  }
  for (; e < last; ++e) {
    if (single(e)) return e;
  }
  return last;
}

// Side 2: four domains' samples are one 16-byte load, and their 32 dot products eight
// multiply-adds against the eight range versions, each repeated four times. A group
// of four with no candidate to evaluate (the usual case) is passed over whole; one
// with any goes through the one-domain path, which finds the same hits.
std::size_t ScreenOf4(const screen::Input& in, std::size_t first, std::size_t last, unsigned* mask,
                      std::uint32_t dots[8]) {
  const std::int16_t* wide = in.wide;
  auto dot = [wide](const std::uint8_t* d) { return Dot8WideOf4(wide, d); };
  __m256i v[8];
  for (unsigned k = 0; k < 8; ++k) {
    std::uint64_t raw;
    __builtin_memcpy(&raw, wide + 4 * k, 8);
    v[k] = _mm256_set1_epi64x(static_cast<long long>(raw));
  }
  // [T0 T1 T0 T1 | T2 T3 T2 T3], the layout of the pair sums below.
  const __m256i spreadT = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3);
  std::size_t e = first;
  while (e < last && e % 4 != 0) {
    const std::size_t hit = ScreenWith(in, e, e + 1, mask, dots, dot);
    if (hit == e) return e;
    ++e;
  }
  for (; e + 4 <= last; e += 4) {
    const __m256d sp = _mm256_loadu_pd(in.spreads + e);
    if (_mm256_movemask_pd(_mm256_cmp_pd(sp, _mm256_setzero_pd(), _CMP_EQ_OQ)) == 0) {
      const Thresholds4 t = ThresholdsOf4(in, e);
      // The least dot product of each domain, none for one passed over.
      __m256d least = _mm256_ceil_pd(_mm256_loadu_pd(t.threshold));
      least = _mm256_min_pd(_mm256_max_pd(least, _mm256_setzero_pd()), _mm256_set1_pd(2147483647.0));
      const __m256d never = _mm256_castsi256_pd(
          _mm256_cmpgt_epi64(_mm256_and_si256(_mm256_set1_epi64x(t.skip), _mm256_setr_epi64x(1, 2, 4, 8)),
                             _mm256_setzero_si256()));
      least = _mm256_blendv_pd(least, _mm256_set1_pd(2147483647.0), never);
      const __m256i below = _mm256_permutevar8x32_epi32(
          _mm256_castsi128_si256(_mm_sub_epi32(_mm256_cvtpd_epi32(least), _mm_set1_epi32(1))), spreadT);
      const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.samples + 4 * e)));
      __m256i any = _mm256_setzero_si256();
      for (unsigned k = 0; k < 8; k += 2) {
        // [d0 d1 d0 d1 | d2 d3 d2 d3] for versions k and k + 1.
        const __m256i pair = _mm256_hadd_epi32(_mm256_madd_epi16(d, v[k]), _mm256_madd_epi16(d, v[k + 1]));
        any = _mm256_or_si256(any, _mm256_cmpgt_epi32(pair, below));
      }
      if (_mm256_testz_si256(any, any)) continue;
    }
    const std::size_t hit = ScreenWith(in, e, e + 4, mask, dots, dot);
    if (hit < e + 4) return hit;
  }
  return ScreenWith(in, e, last, mask, dots, dot);
}

std::size_t ScreenAvx2(const screen::Input& in, std::size_t first, std::size_t last,
                       unsigned* mask, std::uint32_t dots[8]) {
  const std::int16_t* wide = in.wide;
  const unsigned count = in.count;
  if (count == 4) return ScreenOf4(in, first, last, mask, dots);
  if (count == 16) {
    return ScreenWith(in, first, last, mask, dots, [wide](const std::uint8_t* d) {
      const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
      __m256i acc[8];
      for (unsigned k = 0; k < 8; ++k) {
        acc[k] = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + 16 * k)), x);
      }
      return Sum8(acc);
    });
  }
  if (count % 16 == 0) {
    return ScreenWith(in, first, last, mask, dots, [wide, count](const std::uint8_t* d) {
      __m256i acc[8];
      for (auto& a : acc) a = _mm256_setzero_si256();
      for (unsigned i = 0; i < count; i += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        for (unsigned k = 0; k < 8; ++k) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + k * count + i));
          acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, x));
        }
      }
      return Sum8(acc);
    });
  }
  return ScreenWith(in, first, last, mask, dots, [wide, count](const std::uint8_t* d) {
    return Dot8WideReg(wide, d, count);
  });
}

std::uint64_t DotAvx2(const std::uint8_t* a, const std::uint8_t* b, unsigned count) {
  // 32-bit lanes: each adds count / 8 pairs of products below 2 * 255^2.
  __m256i acc = _mm256_setzero_si256();
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, y));
  }
  std::uint32_t lanes[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  std::uint64_t p = 0;
  for (std::uint32_t lane : lanes) p += lane;
  for (; i < count; ++i) p += static_cast<std::uint32_t>(a[i]) * b[i];
  return p;
}

void Dot8Avx2(const std::uint8_t* blocks, const std::uint8_t* b, unsigned count,
              std::uint64_t out[8]) {
  for (unsigned k = 0; k < 8; ++k) out[k] = DotAvx2(blocks + k * count, b, count);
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

// Eight samples' squared differences, added to acc.
inline __m256i Map8(const std::uint8_t* domain, const std::uint8_t* range, __m256d s, __m256d o, __m256i acc) {
  const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(domain)));
  const __m256i r = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(range)));
  const __m128i lo = Map4(_mm256_castsi256_si128(d), s, o);
  const __m128i hi = Map4(_mm256_extracti128_si256(d, 1), s, o);
  const __m256i diff = _mm256_sub_epi32(r, _mm256_set_m128i(hi, lo));
  return _mm256_add_epi32(acc, _mm256_mullo_epi32(diff, diff));
}

std::uint64_t MapErrorAvx2(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                           double scale, double offset);

std::uint64_t MapErrorWithinAvx2(const std::uint8_t* domain, const std::uint8_t* range,
                                 unsigned count, double scale, double offset, std::uint64_t limit) {
  const __m256d s = _mm256_set1_pd(scale);
  const __m256d o = _mm256_set1_pd(offset);
  // Whole blocks of 64 samples, the part summed checked after each.
  unsigned i = 0;
  std::uint64_t part = 0;
  for (; i + 64 <= count; i += 64) {
    __m256i acc = _mm256_setzero_si256();
    for (unsigned t = 0; t < 64; t += 8) acc = Map8(domain + i + t, range + i + t, s, o, acc);
    part += LaneSum(acc);
    if (part > limit) return limit + 1;
  }
  const std::uint64_t e = part + MapErrorAvx2(domain + i, range + i, count - i, scale, offset);
  return e <= limit ? e : limit + 1;
}

std::uint64_t MapErrorAvx2(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                           double scale, double offset) {
  const __m256d s = _mm256_set1_pd(scale);
  const __m256d o = _mm256_set1_pd(offset);
  // Each lane adds at most count / 8 squares below 255^2: 32 bits hold it.
  __m256i acc = _mm256_setzero_si256();
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(domain + i)));
    const __m256i r = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(range + i)));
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
    const __m256i low = _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_mullo_epi32(diff, diff), 0);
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

// fit's expressions for four candidates per register, in its order.
unsigned Fit8Avx2(const std::uint32_t dots[8], unsigned count, std::uint32_t rangeSum,
                  std::uint32_t domainSum, double domainSpread, double domainMean, double scales[8],
                  double offsets[8]) {
  if (domainSpread == 0.0) {
    return ScalarKernels().fit8(dots, count, rangeSum, domainSum, domainSpread, domainMean, scales,
                                offsets);
  }
  const __m256d n = _mm256_set1_pd(static_cast<double>(count));
  const __m256d sums = _mm256_set1_pd(static_cast<double>(static_cast<std::uint64_t>(rangeSum) * domainSum));
  const __m256d spread = _mm256_set1_pd(domainSpread);
  const __m256d sr = _mm256_set1_pd(static_cast<double>(rangeSum));
  const __m256d sd = _mm256_set1_pd(static_cast<double>(domainSum));
  unsigned accepted = 0;
  for (int half = 0; half < 2; ++half) {
    const __m256d p = UnsignedToDouble(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + 4 * half)));
    const __m256d s = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(p, n), sums), spread);
    const __m256d o = _mm256_div_pd(_mm256_sub_pd(sr, _mm256_mul_pd(s, sd)), n);
    _mm256_storeu_pd(scales + 4 * half, s);
    _mm256_storeu_pd(offsets + 4 * half, o);
    __m256d ok = _mm256_and_pd(_mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_GE_OQ),
                               _mm256_cmp_pd(s, _mm256_set1_pd(3.0), _CMP_LE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(o, _mm256_set1_pd(-255.0), _CMP_GE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(o, _mm256_set1_pd(255.0), _CMP_LE_OQ));
    accepted |= static_cast<unsigned>(_mm256_movemask_pd(ok)) << (4 * half);
  }
  return accepted;
}

}  // namespace

const Kernels& Avx2Kernels() {
  static const Kernels table = [] {
    Kernels t = ScalarKernels();
    t.name = "avx2";
    t.dot = DotAvx2;
    t.dot8 = Dot8Avx2;
    t.dot8Wide = Dot8WideAvx2;
    t.fit8 = Fit8Avx2;
    t.mapError = MapErrorAvx2;
    t.mapErrorWithin = MapErrorWithinAvx2;
    t.screen = ScreenAvx2;
    return t;
  }();
  return table;
}

#endif
