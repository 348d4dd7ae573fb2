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
template <bool kWholeGroups = false, typename Dot>
__attribute__((always_inline)) inline unsigned ScreenWith(const screen::Input& in,
                                                          std::size_t first, std::size_t last,
                                                          screen::Hit* hits, unsigned capacity,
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
    return screen::CellsRuleOut(in, e, avx2::LargestOf8(Sum8(acc)), threshold);
  };
  // Four domains at once, from their thresholds: bit j when domain j is ruled out.
  const __m256d rangeHighRoot = _mm256_set1_pd(in.rangeHighRoot);
  const __m256d area = _mm256_set1_pd(in.cellArea);
  auto ruledOutOf4 = [&](std::size_t e, const double threshold[4]) {
    __m256i lows[4];
    for (unsigned j = 0; j < 4; ++j) {
      const __m256i d =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cells + (e + j) * screen::kCells));
      __m256i acc[8];
      for (unsigned k = 0; k < 8; ++k) acc[k] = _mm256_madd_epi16(rangeCells[k], d);
      lows[j] = Sum8(acc);
    }
    return avx2::CellsRuleOutOf4(avx2::LargestOf4(lows), in.highRoots + e,
                                 _mm256_loadu_pd(threshold), rangeHighRoot, area);
  };
  unsigned n = 0;
  // One domain, its least dot product less 1 known: true when it fills the batch.
  auto passes = [&](std::size_t e, std::int32_t below) {
    const __m256i p = dot(in.samples + e * in.count);
    const __m256i pass = _mm256_cmpgt_epi32(p, _mm256_set1_epi32(below));
    const auto m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
    // Written whether or not it is a hit (the slot is free), and counted only if it is:
    // about half the domains that get here are hits, a branch the processor cannot
    // foresee.
    screen::Hit& h = hits[n];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h.dots), p);
    h.entry = e;
    h.mask = m;
    n += m != 0 ? 1 : 0;
    return n == capacity;
  };
  // One domain from scratch, flat ones included.
  auto single = [&](std::size_t e) {
    if (in.spreads[e] == 0.0) {
      if (screen::FlatTotal(in, static_cast<double>(in.highs[e])) > in.flatLimit) return false;
      hits[n].entry = e;
      hits[n].mask = screen::kFlat;
      return ++n == capacity;
    }
    const screen::Verdict v = screen::ThresholdOf(in, e);
    if (v.skip || (cells && ruledOut(e, v.threshold))) return false;
    return passes(e, LeastDot(v.threshold) - 1);
  };
  std::size_t e = first;
  for (; e + 4 <= last; e += 4) {
    const __m256d sp = _mm256_loadu_pd(in.spreads + e);
    if (_mm256_movemask_pd(_mm256_cmp_pd(sp, _mm256_setzero_pd(), _CMP_EQ_OQ)) != 0) {
      for (std::size_t j = e; j < e + 4; ++j) {
        if (single(j)) return n;
      }
      continue;
    }
    const Thresholds4 t = ThresholdsOf4(in, e);
    auto need = static_cast<unsigned>(~t.skip & 0xF);
    if (cells) need &= ~ruledOutOf4(e, t.threshold);
    if (need == 0) continue;
    if constexpr (kWholeGroups) {
      // All four domains' dot products, those passed over included (their least dot
      // product is above every dot product), and one branch for the group.
      const __m256i below = _mm256_castsi128_si256(avx2::BelowLeastOf4(t));
      __m256i p[4];
      std::uint32_t masks = 0;
      for (unsigned j = 0; j < 4; ++j) {
        p[j] = dot(in.samples + (e + j) * in.count);
        const __m256i pass = _mm256_cmpgt_epi32(
            p[j], _mm256_permutevar8x32_epi32(below, _mm256_set1_epi32(static_cast<int>(j))));
        masks |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)))
                 << (8 * j);
      }
      while (masks != 0) {
        const auto j = static_cast<unsigned>(__builtin_ctz(masks)) / 8;
        screen::Hit& h = hits[n];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h.dots), p[j]);
        h.entry = e + j;
        h.mask = masks >> (8 * j) & 0xFF;
        if (++n == capacity) return n;
        masks &= ~(std::uint32_t{0xFF} << (8 * j));
      }
      continue;
    }
    alignas(16) std::int32_t below[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(below), avx2::BelowLeastOf4(t));
    for (; need != 0; need &= need - 1) {
      const auto j = static_cast<unsigned>(__builtin_ctz(need));
      if (passes(e + j, below[j])) return n;
    }
  }
  for (; e < last; ++e) {
    if (single(e)) return n;
  }
  return n;
}

// Side 2: four domains' samples are one 16-byte load, and their 32 dot products eight
// multiply-adds against the eight range versions, each repeated four times. A group
// of four with no candidate to evaluate and no flat domain (the usual case) is passed
// over whole; in one with any, each domain's mask comes from the same compares and a
// flat domain's total is formed in place. The groups are those of four entries from
// 0, the lanes before `first` left out; the last incomplete group goes one domain at
// a time.
unsigned ScreenOf4(const screen::Input& in, std::size_t first, std::size_t last, screen::Hit* hits,
                   unsigned capacity) {
  const std::int16_t* wide = in.wide;
  __m256i v[8];
  for (unsigned k = 0; k < 8; ++k) {
    std::uint64_t raw;
    __builtin_memcpy(&raw, wide + 4 * k, 8);
    v[k] = _mm256_set1_epi64x(static_cast<long long>(raw));
  }
  // [T0 T1 T0 T1 | T2 T3 T2 T3], the layout of the pair sums below.
  const __m256i spreadT = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3);
  // The compares packed to bytes hold (domain j, version k) at byte 2k + j of each
  // half (domains 0 and 1 below, 2 and 3 above); this puts them at 8j + k.
  const __m256i byDomain = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                            2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m256d flatLimit = _mm256_set1_pd(in.flatLimit);
  unsigned n = 0;
  std::size_t e = first & ~std::size_t{3};
  for (unsigned from = static_cast<unsigned>(first - e); e + 4 <= last; e += 4, from = 0) {
    const __m256d sp = _mm256_loadu_pd(in.spreads + e);
    const int flat = _mm256_movemask_pd(_mm256_cmp_pd(sp, _mm256_setzero_pd(), _CMP_EQ_OQ));
    // The least dot product of each domain, none for one passed over or flat.
    Thresholds4 t = ThresholdsOf4(in, e);
    t.skip |= flat;
    const __m256i below =
        _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(avx2::BelowLeastOf4(t)), spreadT);
    const __m256i d =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.samples + 4 * e)));
    // pairs[m]: [d0 d1 d0 d1 | d2 d3 d2 d3] for versions 2m and 2m + 1.
    __m256i pairs[4], pass[4];
    for (unsigned m = 0; m < 4; ++m) {
      pairs[m] =
          _mm256_hadd_epi32(_mm256_madd_epi16(d, v[2 * m]), _mm256_madd_epi16(d, v[2 * m + 1]));
      pass[m] = _mm256_cmpgt_epi32(pairs[m], below);
    }
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(pass[0], pass[1]), _mm256_or_si256(pass[2], pass[3]));
    const bool dotHits = !_mm256_testz_si256(any, any);
    if (!dotHits && flat == 0) continue;
    // Byte j of `masks`: domain j's mask.
    std::uint32_t masks = 0;
    __m256i dots[4];
    if (dotHits) {
      const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(pass[0], pass[1]),
                                               _mm256_packs_epi32(pass[2], pass[3]));
      masks =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(bytes, byDomain)));
      // Each domain's eight dot products in version order.
      __m256i q[4];
      for (unsigned m = 0; m < 4; ++m)
        q[m] = _mm256_shuffle_epi32(pairs[m], _MM_SHUFFLE(3, 1, 2, 0));
      const __m256i low03 = _mm256_unpacklo_epi64(q[0], q[1]);
      const __m256i low47 = _mm256_unpacklo_epi64(q[2], q[3]);
      const __m256i high03 = _mm256_unpackhi_epi64(q[0], q[1]);
      const __m256i high47 = _mm256_unpackhi_epi64(q[2], q[3]);
      dots[0] = _mm256_permute2x128_si256(low03, low47, 0x20);
      dots[1] = _mm256_permute2x128_si256(high03, high47, 0x20);
      dots[2] = _mm256_permute2x128_si256(low03, low47, 0x31);
      dots[3] = _mm256_permute2x128_si256(high03, high47, 0x31);
    }
    int flatHits = 0;
    if (flat != 0) {
      // screen::FlatTotal of each domain's value, not above the limit.
      std::uint32_t raw;
      __builtin_memcpy(&raw, in.highs + e, 4);
      const __m256d value =
          _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(raw))));
      const __m256d total =
          _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(in.squares),
                                      _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), value),
                                                    _mm256_set1_pd(in.rangeSum))),
                        _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(in.n), value), value));
      flatHits = flat & _mm256_movemask_pd(_mm256_cmp_pd(total, flatLimit, _CMP_NGT_UQ));
    }
    for (unsigned j = from; j < 4; ++j) {
      const unsigned m = (flatHits >> j & 1) != 0 ? screen::kFlat : masks >> (8 * j) & 0xFF;
      if (m == 0) continue;
      screen::Hit& h = hits[n];
      if (m != screen::kFlat) _mm256_storeu_si256(reinterpret_cast<__m256i*>(h.dots), dots[j]);
      h.entry = e + j;
      h.mask = m;
      if (++n == capacity) return n;
    }
  }
  auto dot = [wide](const std::uint8_t* b) { return Dot8WideOf4(wide, b); };
  return n + ScreenWith(in, e > first ? e : first, last, hits + n, capacity - n, dot);
}

}  // namespace

unsigned ScreenAvx2(const screen::Input& in, std::size_t first, std::size_t last, screen::Hit* hits,
                    unsigned capacity) {
  const std::int16_t* wide = in.wide;
  const unsigned count = in.count;
  if (count == 4) return ScreenOf4(in, first, last, hits, capacity);
  if (count == 16) {
    return ScreenWith<true>(in, first, last, hits, capacity, [wide](const std::uint8_t* d) {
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
    return ScreenWith(in, first, last, hits, capacity, [wide, count](const std::uint8_t* d) {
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
  return ScreenWith(in, first, last, hits, capacity,
                    [wide, count](const std::uint8_t* d) { return Dot8WideReg(wide, d, count); });
}

}  // namespace fif

#endif
