// The coder's screen with AVX2 (screen.h is the reference it equals), built like
// kernels_avx2.cpp with -mavx2 and no fused multiply-add.
#include "dsp/kernels_simd.h"

#if FIF_HAVE_X86_SIMD

#ifdef __FMA__
#error "screen_avx2.cpp must be built without fused multiply-add"
#endif

#include <immintrin.h>

#include <cmath>

#include "dsp/kernels_avx2.h"
#include "dsp/screen.h"
#include "dsp/screen_avx2.h"

namespace fif {

using avx2::Dot8WideOf4;
using avx2::Dot8WideReg;
using avx2::LeastDot;
using avx2::Sum8;
using avx2::Thresholds4;
using avx2::ThresholdsOf4;

namespace {

// screen::Scan with the thresholds formed exactly as there, four domains at a time,
// and the eight dot products of a domain compared with its threshold at once.
template <typename Dot>
__attribute__((always_inline)) inline std::size_t ScreenWith(const screen::Input& in,
                                                             std::size_t first, std::size_t last,
                                                             unsigned* mask, std::uint32_t dots[8],
                                                             Dot dot) {
  // The cell pre-bound (screen.h), when given: the largest of the eight versions' sums
  // of cell products decides.
  const bool cells = in.cells != nullptr;
  __m256i rangeCells[8];
  if (cells) {
    for (unsigned k = 0; k < 8; ++k) {
      rangeCells[k] =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.rangeCells + k * screen::kCells));
    }
  }
  auto ruledOut = [&](std::size_t e, double threshold) {
    const __m256i d =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cells + e * screen::kCells));
    __m256i acc[8];
    for (unsigned k = 0; k < 8; ++k) acc[k] = _mm256_madd_epi16(rangeCells[k], d);
    const __m256i lows = Sum8(acc);
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(lows), _mm256_extracti128_si256(lows, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return screen::CellsRuleOut(in, e, _mm_cvtsi128_si32(m), threshold);
  };
  // One domain, its threshold known: true when it is a hit.
  auto test = [&](std::size_t e, double threshold) {
    if (cells && ruledOut(e, threshold)) return false;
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
      const __m256i below =
          _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(avx2::BelowLeastOf4(t)), spreadT);
      const __m256i d = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.samples + 4 * e)));
      __m256i any = _mm256_setzero_si256();
      for (unsigned k = 0; k < 8; k += 2) {
        // [d0 d1 d0 d1 | d2 d3 d2 d3] for versions k and k + 1.
        const __m256i pair =
            _mm256_hadd_epi32(_mm256_madd_epi16(d, v[k]), _mm256_madd_epi16(d, v[k + 1]));
        any = _mm256_or_si256(any, _mm256_cmpgt_epi32(pair, below));
      }
      if (_mm256_testz_si256(any, any)) continue;
    }
    const std::size_t hit = ScreenWith(in, e, e + 4, mask, dots, dot);
    if (hit < e + 4) return hit;
  }
  return ScreenWith(in, e, last, mask, dots, dot);
}

}  // namespace

std::size_t ScreenAvx2(const screen::Input& in, std::size_t first, std::size_t last, unsigned* mask,
                       std::uint32_t dots[8]) {
  const std::int16_t* wide = in.wide;
  const unsigned count = in.count;
  if (count == 4) return ScreenOf4(in, first, last, mask, dots);
  if (count == 16) {
    return ScreenWith(in, first, last, mask, dots, [wide](const std::uint8_t* d) {
      const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
      __m256i acc[8];
      for (unsigned k = 0; k < 8; ++k) {
        acc[k] = _mm256_madd_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + 16 * k)), x);
      }
      return Sum8(acc);
    });
  }
  if (count % 16 == 0) {
    return ScreenWith(in, first, last, mask, dots, [wide, count](const std::uint8_t* d) {
      __m256i acc[8];
      for (auto& a : acc) a = _mm256_setzero_si256();
      for (unsigned i = 0; i < count; i += 16) {
        const __m256i x =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        for (unsigned k = 0; k < 8; ++k) {
          const __m256i v =
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + k * count + i));
          acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, x));
        }
      }
      return Sum8(acc);
    });
  }
  return ScreenWith(in, first, last, mask, dots,
                    [wide, count](const std::uint8_t* d) { return Dot8WideReg(wide, d, count); });
}

}  // namespace fif

#endif
