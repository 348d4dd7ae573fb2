// SSE2 variants: the x86-64 baseline, so every 64-bit x86 processor runs them.
// Integer sums are exact in any order; the map is the scalar one's IEEE double
// multiply, then add (no fused form exists in SSE2), truncation, clamp.
#include "dsp/kernels_simd.h"

#if FIF_HAVE_X86_SIMD

#include <emmintrin.h>

#include "dsp/kernels.h"
#include "dsp/map_walk.h"
#include "dsp/screen.h"
#include "dsp/screen_tile.h"

namespace fif {

namespace {

// [a0+a1+a2+a3, b0+.., c0+.., d0+..] from four vectors of partial sums.
__m128i Sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // The first adds give [a0+a2, b0+b2, a1+a3, b1+b3] and the same for c and d; joining the low and
  // the high halves then leaves one lane per input, in argument order.
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Side 2: all eight blocks fit four registers; the domain is four samples.
void Dot8WideOf4(const std::int16_t* blocks, const std::uint8_t* b, std::uint32_t out[8]) {
  // Copying through an integer reads exactly four bytes at any alignment, so nothing past the
  // domain's end is touched.
  std::uint32_t raw;
  __builtin_memcpy(&raw, b, 4);
  const __m128i d4 =
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), _mm_setzero_si128());
  // The four samples are repeated because each register of blocks holds two whole blocks of four.
  const __m128i d = _mm_unpacklo_epi64(d4, d4);
  const auto* v = reinterpret_cast<const __m128i*>(blocks);
  __m128i m[4];
  // m[r] holds two partial sums of block 2r, then two of block 2r + 1.
  for (int r = 0; r < 4; ++r) m[r] = _mm_madd_epi16(_mm_loadu_si128(v + r), d);
  for (int h = 0; h < 2; ++h) {
    const __m128 x = _mm_castsi128_ps(m[2 * h]);
    const __m128 y = _mm_castsi128_ps(m[2 * h + 1]);
    // Lanes 0 and 2 of both registers are the first partial sums of four consecutive blocks and
    // lanes 1 and 3 the second ones, so even + odd gives the four dots in block order.
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * h), _mm_add_epi32(even, odd));
  }
}

// Dots of one domain with eight blocks stored back to back, block k starting at k * count. The
// domain is widened once per step and shared by all eight accumulators. Sums are kept in 32 bits:
// at side 128 with every sample 255 a dot is 16384 * 65025 = 1065369600, which fits.
void Dot8WideSse2(const std::int16_t* blocks, const std::uint8_t* b, unsigned count,
                  std::uint32_t out[8]) {
  if (count == 4) return Dot8WideOf4(blocks, b, out);
  __m128i acc[8];
  for (auto& a : acc) a = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i d =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)), zero);
    for (unsigned k = 0; k < 8; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + k * count + i));
      acc[k] = _mm_add_epi32(acc[k], _mm_madd_epi16(v, d));
    }
  }
  alignas(16) std::uint32_t sums[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), Sum4(acc[0], acc[1], acc[2], acc[3]));
  _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4), Sum4(acc[4], acc[5], acc[6], acc[7]));
  // Samples after the last whole eight are added one by one, from where the vector loop left i: a
  // count of 9 leaves only t = 8. Unsigned arithmetic wraps modulo 2^32, just as the vector lanes
  // do.
  for (unsigned k = 0; k < 8; ++k) {
    std::uint32_t p = sums[k];
    for (unsigned t = i; t < count; ++t)
      p += static_cast<std::uint32_t>(blocks[k * count + t]) * b[t];
    out[k] = p;
  }
}

// Four samples as int32 lanes.
__m128i Load4(const std::uint8_t* p) {
  std::uint32_t raw;
  __builtin_memcpy(&raw, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), zero),
                            zero);
}

// clamp(trunc(d * scale + offset), 0, 255) of four samples. max/min return the
// second operand for NaN, so NaN maps to 0 as in MapSample.
__m128i Map4(__m128i d, __m128d scale, __m128d offset) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d top = _mm_set1_pd(255.0);
  // The conversion to double reads only the two low lanes, so the shift by 8 bytes brings samples
  // 2 and 3 down for the second half.
  __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(d), scale), offset);
  __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(d, 8)), scale), offset);
  // Clamping comes before the conversion because a value such as 3e9 does not fit an int32 lane.
  // The result is that of truncating first: -0.7 gives 0 and 255.9 gives 255 either way. The
  // operand order matters too: with zero first in the max, NaN would pass through it and the min
  // would turn it into 255.
  lo = _mm_min_pd(_mm_max_pd(lo, zero), top);
  hi = _mm_min_pd(_mm_max_pd(hi, zero), top);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

std::uint64_t MapErrorSse2(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                           double scale, double offset) {
  const __m128d s = _mm_set1_pd(scale);
  const __m128d o = _mm_set1_pd(offset);
  // Each lane adds at most count / 8 pairs of squares below 2 * 255^2: 32 bits hold it.
  __m128i acc = _mm_setzero_si128();
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_sub_epi32(Load4(range + i), Map4(Load4(domain + i), s, o));
    const __m128i b = _mm_sub_epi32(Load4(range + i + 4), Map4(Load4(domain + i + 4), s, o));
    // Differences lie in -255..255, so the saturating pack to 16 bits loses nothing, and the
    // multiply-add squares them and sums neighbours.
    const __m128i diff = _mm_packs_epi32(a, b);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(diff, diff));
  }
  // At most one group of four is left here. The zero upper half of the pack adds nothing to the
  // sum. A count of 7 takes this step once and leaves three samples to the scalar loop.
  if (i + 4 <= count) {
    const __m128i a = _mm_sub_epi32(Load4(range + i), Map4(Load4(domain + i), s, o));
    const __m128i diff = _mm_packs_epi32(a, _mm_setzero_si128());
    acc = _mm_add_epi32(acc, _mm_madd_epi16(diff, diff));
    i += 4;
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  // The first lane is widened before the additions, so the total of the four lanes is formed in 64
  // bits.
  std::uint64_t e = static_cast<std::uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  for (; i < count; ++i) {
    const int d = static_cast<int>(range[i]) - MapSample(domain[i], scale, offset);
    e += static_cast<std::uint64_t>(d * d);
  }
  return e;
}

std::uint64_t DotU8Sse2(const std::uint8_t* a, const std::uint8_t* b, unsigned count) {
  const __m128i zero = _mm_setzero_si128();
  // 32-bit lanes: each adds count / 4 pairs of products below 2 * 255^2.
  __m128i acc = _mm_setzero_si128();
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Bytes are zero-extended because the multiply-add takes signed 16-bit inputs: 255 stays 255
    // and each pair of products lands in one 32-bit lane.
    acc =
        _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)));
    acc =
        _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)));
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  std::uint64_t p = static_cast<std::uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  for (; i < count; ++i) p += static_cast<std::uint32_t>(a[i]) * b[i];
  return p;
}

// Returns the exact total when it is at most limit, otherwise limit + 1, wherever the sum stopped.
// The limit must therefore be below the largest 64-bit value, or limit + 1 would wrap to 0. The
// map order is ignored; samples are taken in natural order.
std::uint64_t MapErrorWithinSse2(const std::uint8_t* domain, const std::uint8_t* range,
                                 unsigned count, double scale, double offset, std::uint64_t limit,
                                 const MapOrder*) {
  // Sixteen samples at a time, the part summed checked after each.
  std::uint64_t e = 0;
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    e += MapErrorSse2(domain + i, range + i, 16, scale, offset);
    // Squares only add to the sum, so once it passes the limit the rest cannot bring it back.
    if (e > limit) return limit + 1;
  }
  // Takes the last 0 to 15 samples. With a count of 64 nothing is left and this adds 0; a count of
  // 4 is summed entirely here.
  e += MapErrorSse2(domain + i, range + i, count - i, scale, offset);
  return e <= limit ? e : limit + 1;
}

unsigned ScreenSse2(const screen::Input& in, std::size_t first, std::size_t last, screen::Hit* hits,
                    unsigned capacity) {
  return screen::Scan(in, first, last, hits, capacity, Dot8WideSse2);
}

void ScreenTileSse2(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                    std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts) {
  screen::ScanTile(ins, ranges, first, last, hits, stride, counts, Dot8WideSse2);
}

}  // namespace

const Kernels& Sse2Kernels() {
  static const Kernels table = [] {
    // Starting from a copy of the scalar table keeps every entry not replaced below on the
    // reference version. The table is built once, on the first call, and the returned reference
    // stays valid afterwards.
    Kernels t = ScalarKernels();
    t.name = "sse2";
    t.dot = DotU8Sse2;
    t.dot8Wide = Dot8WideSse2;
    t.mapError = MapErrorSse2;
    t.mapErrorWithin = MapErrorWithinSse2;
    // The bounded map error is a template argument, so the walk is instantiated for this variant
    // and follows the same limit rule.
    t.mapWalk = WalkWith<MapErrorWithinSse2>;
    t.screen = ScreenSse2;
    t.screenTile = ScreenTileSse2;
    return t;
  }();
  return table;
}

}  // namespace fif

#endif
