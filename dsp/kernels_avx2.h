#pragma once
// Dot products of the eight turned range blocks against one domain, shared by the AVX2
// files (kernels_avx2.cpp, screen_avx2.cpp); only files built with -mavx2 include it.
#include <immintrin.h>

#include <cstdint>

namespace fif::avx2 {

// Side 2: the eight blocks are two registers and the domain four samples repeated.
__attribute__((always_inline)) inline __m256i Dot8WideOf4(const std::int16_t* blocks,
                                                          const std::uint8_t* b) {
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
    const __m256i d =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    for (unsigned k = 0; k < 8; ++k) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + k * count + i));
      acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, d));
    }
  }
  __m256i sums = Sum8(acc);
  if (i == count) return sums;
  std::uint32_t tail[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(tail), sums);
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned t = i; t < count; ++t)
      tail[k] += static_cast<std::uint32_t>(blocks[k * count + t]) * b[t];
  }
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail));
}

}  // namespace fif::avx2
