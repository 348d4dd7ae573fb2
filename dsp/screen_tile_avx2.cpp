// The tile screen with AVX2 (screen_tile.h is the reference it equals), built like
// kernels_avx2.cpp with -mavx2 and no fused multiply-add.
#include "dsp/kernels_simd.h"

#if FIF_HAVE_X86_SIMD

#ifdef __FMA__
#error "screen_tile_avx2.cpp must be built without fused multiply-add"
#endif

#include <immintrin.h>

#include <bit>
#include <cstring>

#include "dsp/kernels_avx2.h"
#include "dsp/screen.h"
#include "dsp/screen_avx2.h"
#include "dsp/screen_tile.h"

namespace fif {

namespace {

// A range's hit list, written without branches: every domain tested is stored at the
// list's end, and the end moves past it only when it is a hit.
struct HitList {
  screen::Hit* out;
  unsigned n;

  void Put(std::size_t e, __m256i dots, __m256i pass) {
    const auto m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
    screen::Hit& h = out[n];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h.dots), dots);
    h.entry = e;
    h.mask = m;
    n += m != 0 ? 1u : 0u;
  }

  // A flat domain is a hit when its closed-form total is within the bound.
  void PutFlat(const screen::Input& in, std::size_t e) {
    if (screen::FlatTotal(in, static_cast<double>(in.highs[e])) > in.flatLimit) return;
    screen::Hit& h = out[n++];
    h.entry = e;
    h.mask = screen::kFlat;
  }
};

// The eight dot products of a range in pair form with one domain, its kPairs sample
// pairs each broadcast to every lane of d[p]: one multiply-add per pair gives all
// eight versions' partial sums.
// Eight pairs' multiply-adds added as a tree, so that no sum waits on the one before.
template <typename Term>
__attribute__((always_inline)) inline __m256i SumOf8(Term term) {
  const __m256i a =
      _mm256_add_epi32(_mm256_add_epi32(term(0), term(1)), _mm256_add_epi32(term(2), term(3)));
  const __m256i b =
      _mm256_add_epi32(_mm256_add_epi32(term(4), term(5)), _mm256_add_epi32(term(6), term(7)));
  return _mm256_add_epi32(a, b);
}

template <unsigned kPairs>
__attribute__((always_inline)) inline __m256i DotsOf(const __m256i* pairs, const __m256i* d) {
  auto term = [&](unsigned p) { return _mm256_madd_epi16(_mm256_loadu_si256(pairs + p), d[p]); };
  if constexpr (kPairs == 2) {
    return _mm256_add_epi32(term(0), term(1));
  } else {
    static_assert(kPairs == 8);
    return SumOf8(term);
  }
}

// The domain's kPairs pairs, each broadcast to every lane.
template <unsigned kPairs>
__attribute__((always_inline)) inline void Broadcast(const std::int32_t* wide, __m256i* d) {
  for (unsigned p = 0; p < kPairs; ++p) d[p] = _mm256_set1_epi32(wide[p]);
}

// kPairs 32-bit pairs of each of `domains` domains from `samples`, widened to 16 bits.
template <unsigned kPairs>
__attribute__((always_inline)) inline void Widen(const std::uint8_t* samples, unsigned domains,
                                                 std::int32_t* out) {
  constexpr unsigned kCount = 2 * kPairs;
  if constexpr (kCount == 4) {
    if (domains % 4 == 0) {
      for (unsigned j = 0; j < domains; j += 4) {
        const __m256i d = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + j * kCount)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * kPairs), d);
      }
      return;
    }
  } else {
    for (unsigned j = 0; j < domains; ++j) {
      const __m256i d = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + j * kCount)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * kPairs), d);
    }
    return;
  }
  for (unsigned j = 0; j < domains * kCount; j += 2)
    out[j / 2] = static_cast<std::int32_t>(static_cast<std::uint32_t>(samples[j]) |
                                           static_cast<std::uint32_t>(samples[j + 1]) << 16);
}

// The eight versions' sums of cell products with one domain (screen::LowDots): the
// range's cell sums in pair form, eight registers at `cells`, against the domain's eight
// cell pairs, each broadcast.
__attribute__((always_inline)) inline __m256i LowDotsOf(const std::int16_t* cells,
                                                        const std::int16_t* domain) {
  auto term = [&](unsigned p) {
    std::int32_t pair;
    std::memcpy(&pair, domain + 2 * p, sizeof pair);
    return _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells) + p),
                             _mm256_set1_epi32(pair));
  };
  return SumOf8(term);
}

// Eight domains' pairs turned about: pair p of domain j in 32-bit lane j of out[p], so
// that the sums of cell products of eight domains come out at once.
__attribute__((always_inline)) inline void CellPairsOf8(const std::int16_t* cells, __m256i out[8]) {
  __m256i row[8], a[8], b[8];
  for (unsigned j = 0; j < 8; ++j)
    row[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + j * screen::kCells));
  for (unsigned j = 0; j < 8; j += 2) {
    a[j] = _mm256_unpacklo_epi32(row[j], row[j + 1]);
    a[j + 1] = _mm256_unpackhi_epi32(row[j], row[j + 1]);
  }
  for (unsigned j = 0; j < 8; j += 4) {
    for (unsigned h = 0; h < 2; ++h) {
      b[j + h] = _mm256_unpacklo_epi64(a[j + h], a[j + h + 2]);
      b[j + h + 2] = _mm256_unpackhi_epi64(a[j + h], a[j + h + 2]);
    }
  }
  // b[q] and b[q + 4] hold, for domains 0-3 and 4-7, the pairs 0, 2, 1, 3 (q = 0 .. 3)
  // in their low halves and four more in their high halves.
  constexpr unsigned kPairOf[4] = {0, 2, 1, 3};
  for (unsigned q = 0; q < 4; ++q) {
    out[kPairOf[q]] = _mm256_permute2x128_si256(b[q], b[q + 4], 0x20);
    out[kPairOf[q] + 4] = _mm256_permute2x128_si256(b[q], b[q + 4], 0x31);
  }
}

// The largest of the eight versions' sums of cell products (screen::LowDots) without
// forming all eight. The versions are the eight symmetries of the square, which map the
// 4 x 4 cells onto one another: four of them are the identity and the mirrors x, y and
// both, and the other four are these after a transpose. Under the two mirrors a cell
// grid C falls into four parts, even or odd in x and in y; with a, b = +-1,
//     K_ab C (i, j) = C (i, j) + a C (i, 3 - j) + b C (3 - i, j) + a b C (3 - i, 3 - j)
// on the top-left quarter (i, j < 2) holds part ab whole. The parts are orthogonal and
// each mirror only flips the sign of some, so with s_ab = sum over the quarter of
// K_ab R K_ab D, four times the sum of products with R mirrored (a in x, b in y) is
//     s_++ + a s_-+ + b s_+- + a b s_--,
// the same with the transpose of R for the other four. So 16 products of each of R and
// its transpose give all eight, every step an exact integer: K values stay below 2^14,
// products below 2^28, and four times a sum of cell products below 2^31 (32-bit sums on
// the way may wrap; the result does not).
//
// The Klein form of a cell grid: its four parts on the quarter, as the pairs (++ cells
// 0-1, ++ cells 4-5, +-, -+, --), eight 32-bit pairs.
__attribute__((always_inline)) inline __m256i KleinOf(const std::int16_t* cells) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells));
  // x mirrored: each row of four reversed; y mirrored: the rows reversed.
  const __m256i xReverse = _mm256_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9, 6,
                                            7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9);
  const __m256i x = _mm256_shuffle_epi8(c, xReverse);
  const __m256i even = _mm256_add_epi16(c, x), odd = _mm256_sub_epi16(c, x);
  const __m256i evenY = _mm256_permute4x64_epi64(even, 0x1B);
  const __m256i oddY = _mm256_permute4x64_epi64(odd, 0x1B);
  // The quarter's cells 0-1 and 4-5 are 32-bit lanes 0 and 2.
  auto quarter = [](__m256i v) { return _mm256_castsi256_si128(_mm256_shuffle_epi32(v, 0x08)); };
  const __m128i pp = quarter(_mm256_add_epi16(even, evenY));
  const __m128i pm = quarter(_mm256_sub_epi16(even, evenY));
  const __m128i mp = quarter(_mm256_add_epi16(odd, oddY));
  const __m128i mm = quarter(_mm256_sub_epi16(odd, oddY));
  return _mm256_set_m128i(_mm_unpacklo_epi64(mp, mm), _mm_unpacklo_epi64(pp, pm));
}

// A range's Klein forms, of its version 0 and of that version's transpose, each pair a
// 32-bit number.
struct RangeKlein {
  std::int32_t pairs[16];
};

// The transpose's form comes from the grid's own: with R' (i, j) = R (j, i), K_ab R' (i, j)
// = K_ba R (j, i), so the parts +- and -+ trade places and each part's quarter is
// transposed, its cells 1 and 2 swapped.
inline RangeKlein RangeKleinOf(const std::int16_t* cells) {
  const __m256i klein = KleinOf(cells);
  const __m256i swapped = _mm256_permute4x64_epi64(klein, 0xD8);
  const __m256i quarterTranspose =
      _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5, 2, 3, 6, 7,
                       8, 9, 12, 13, 10, 11, 14, 15);
  RangeKlein r;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.pairs), klein);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.pairs + 8),
                      _mm256_shuffle_epi8(swapped, quarterTranspose));
  return r;
}

// The largest of a version's four mirrors, four times over, from its parts' sums of
// products taken together: even = s_++ + s_+-, evenY = s_++ - s_+-, odd = s_-+ + s_--,
// oddY = s_-+ - s_--; the mirror in x takes the odd parts away, and the larger of a + b
// and a - b is a + |b|. No step wraps: with sample Klein forms at sides 2 and 4 the
// sums stay below 2^23, and with cell sums (within 16 * 255, so K values within 16320)
// each part's sum of four products is below 2^30, the even and odd sums below 2^31, and
// four times a sum of 16 products of cell sums below 2^31 as well.
__attribute__((always_inline)) inline __m256i LargestMirrorNarrow(__m256i even, __m256i evenY,
                                                                  __m256i odd, __m256i oddY) {
  return _mm256_max_epi32(_mm256_add_epi32(even, _mm256_abs_epi32(odd)),
                          _mm256_add_epi32(evenY, _mm256_abs_epi32(oddY)));
}

// The largest sum of cell products of eight domains in their lanes, from their Klein
// forms turned about (domains[p]: pair p of domain j in lane j).
__attribute__((always_inline)) inline __m256i LargestLowOf8(const RangeKlein& r,
                                                            const __m256i domains[8]) {
  auto fourOf = [&](const std::int32_t* pairs) {
    auto part = [&](unsigned q) {
      return _mm256_add_epi32(
          _mm256_madd_epi16(domains[2 * q], _mm256_set1_epi32(pairs[2 * q])),
          _mm256_madd_epi16(domains[2 * q + 1], _mm256_set1_epi32(pairs[2 * q + 1])));
    };
    const __m256i pp = part(0), pm = part(1), mp = part(2), mm = part(3);
    const __m256i even = _mm256_add_epi32(pp, pm), evenY = _mm256_sub_epi32(pp, pm);
    const __m256i odd = _mm256_add_epi32(mp, mm), oddY = _mm256_sub_epi32(mp, mm);
    return LargestMirrorNarrow(even, evenY, odd, oddY);
  };
  return _mm256_srai_epi32(_mm256_max_epi32(fourOf(r.pairs), fourOf(r.pairs + 8)), 2);
}

// Side 4: the samples are the cells, so the same sums are the dot products themselves.
// A range's Klein forms with each pair in every lane, loaded once a call; four times
// the largest of each of eight domains' eight dot products.
struct RangeKlein4 {
  __m256i pairs[16];
};

inline RangeKlein4 RangeKlein4Of(const std::int16_t* version) {
  const RangeKlein klein = RangeKleinOf(version);
  RangeKlein4 r;
  for (unsigned p = 0; p < 16; ++p) r.pairs[p] = _mm256_set1_epi32(klein.pairs[p]);
  return r;
}

__attribute__((always_inline)) inline __m256i FourLargestDotOf8(const RangeKlein4& r,
                                                                const __m256i domains[8]) {
  auto fourOf = [&](const __m256i* pairs) {
    auto part = [&](unsigned q) {
      return _mm256_add_epi32(_mm256_madd_epi16(domains[2 * q], pairs[2 * q]),
                              _mm256_madd_epi16(domains[2 * q + 1], pairs[2 * q + 1]));
    };
    const __m256i pp = part(0), pm = part(1), mp = part(2), mm = part(3);
    return LargestMirrorNarrow(_mm256_add_epi32(pp, pm), _mm256_sub_epi32(pp, pm),
                               _mm256_add_epi32(mp, mm), _mm256_sub_epi32(mp, mm));
  };
  return _mm256_max_epi32(fourOf(r.pairs), fourOf(r.pairs + 8));
}

// The Klein forms of eight blocks of side 4 turned about, as CellPairsOf8 gives them
// from KleinOf's, made in the lanes from the samples: each block's rows as lanes, the
// mirror in x as one multiply-add of bytes (c0 + c3, c1 + c2 and c0 - c3, c1 - c2 of a
// row, its pairs of even and odd parts), and the mirror in y across the rows.
__attribute__((always_inline)) inline void DomainKleinOf8(const std::uint8_t* samples,
                                                          __m256i out[8]) {
  // Blocks j and j + 4 in the two halves of v[j], rows reordered to c0, c3, c1, c2.
  const __m256i order = _mm256_setr_epi8(0, 3, 1, 2, 4, 7, 5, 6, 8, 11, 9, 10, 12, 15, 13, 14, 0, 3,
                                         1, 2, 4, 7, 5, 6, 8, 11, 9, 10, 12, 15, 13, 14);
  __m256i v[4];
  for (unsigned j = 0; j < 4; ++j) {
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * j))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * (j + 4))), 1);
    v[j] = _mm256_shuffle_epi8(both, order);
  }
  // Row i of block j in lane j of rows[i].
  const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
  const __m256i rows[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                           _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3)};
  const __m256i plus = _mm256_set1_epi8(1), minus = _mm256_set1_epi16(1 - 256);  // bytes 1 and -1
  __m256i even[4], odd[4];
  for (unsigned i = 0; i < 4; ++i) {
    even[i] = _mm256_maddubs_epi16(rows[i], plus);
    odd[i] = _mm256_maddubs_epi16(rows[i], minus);
  }
  for (unsigned i = 0; i < 2; ++i) {
    out[i] = _mm256_add_epi16(even[i], even[3 - i]);
    out[2 + i] = _mm256_sub_epi16(even[i], even[3 - i]);
    out[4 + i] = _mm256_add_epi16(odd[i], odd[3 - i]);
    out[6 + i] = _mm256_sub_epi16(odd[i], odd[3 - i]);
  }
}

// Side 2 in the same way: a block's Klein form is four numbers, K_ab = s0 + a s1 + b s2 +
// a b s3 (a the sign in x, b in y), and its transpose swaps K_-+ and K_+-. Eight
// domains' forms, each as the pairs (K_++, K_+-) and (K_-+, K_--) in its lane.
struct DomainKlein2 {
  __m256i even, odd;
};

__attribute__((always_inline)) inline __m256i PairOf(__m256i low, __m256i high) {
  return _mm256_or_si256(_mm256_and_si256(low, _mm256_set1_epi32(0xFFFF)),
                         _mm256_slli_epi32(high, 16));
}

__attribute__((always_inline)) inline DomainKlein2 DomainKlein2Of8(const std::uint8_t* samples) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i s0 = _mm256_and_si256(v, byte);
  const __m256i s1 = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
  const __m256i s2 = _mm256_and_si256(_mm256_srli_epi32(v, 16), byte);
  const __m256i s3 = _mm256_srli_epi32(v, 24);
  const __m256i top = _mm256_add_epi32(s0, s1), bottom = _mm256_add_epi32(s2, s3);
  const __m256i topOdd = _mm256_sub_epi32(s0, s1), bottomOdd = _mm256_sub_epi32(s2, s3);
  return {PairOf(_mm256_add_epi32(top, bottom), _mm256_sub_epi32(top, bottom)),
          PairOf(_mm256_add_epi32(topOdd, bottomOdd), _mm256_sub_epi32(topOdd, bottomOdd))};
}

// A range's version 0 and its transpose as the pairs each multiply-add needs: for each,
// (K_++, K_+-) and (K_++, -K_+-) against the domains' even pairs, (K_-+, K_--) and
// (K_-+, -K_--) against their odd ones.
struct RangeKlein2 {
  __m256i pairs[8];
};

inline RangeKlein2 RangeKlein2Of(const std::int16_t* version) {
  const int s0 = version[0], s1 = version[1], s2 = version[2], s3 = version[3];
  const int pp = s0 + s1 + s2 + s3, pm = s0 + s1 - s2 - s3;
  const int mp = s0 - s1 + s2 - s3, mm = s0 - s1 - s2 + s3;
  auto pair = [](int low, int high) {
    return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(low) & 0xFFFFu) |
                                              static_cast<unsigned>(high) << 16));
  };
  // The transpose's K_+- is this version's K_-+, and its K_-+ this K_+-.
  return {{pair(pp, pm), pair(pp, -pm), pair(mp, mm), pair(mp, -mm), pair(pp, mp), pair(pp, -mp),
           pair(pm, mm), pair(pm, -mm)}};
}

// Four times the largest of each of eight domains' eight dot products at side 2.
__attribute__((always_inline)) inline __m256i FourLargestDotOf8(const RangeKlein2& r,
                                                                const DomainKlein2& d) {
  auto fourOf = [&](const __m256i* p) {
    return LargestMirrorNarrow(_mm256_madd_epi16(d.even, p[0]), _mm256_madd_epi16(d.even, p[1]),
                               _mm256_madd_epi16(d.odd, p[2]), _mm256_madd_epi16(d.odd, p[3]));
  };
  return _mm256_max_epi32(fourOf(r.pairs), fourOf(r.pairs + 4));
}

// Sides 2 and 4, eight domains at a time: every range's rough pass (RoughLeftOf8) on
// each domain's largest dot product first, and the exact thresholds only for a range
// and a group of four with a domain the rough pass leaves, which few have.
template <unsigned kPairs>
void ScreenTileOf(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                  std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts) {
  constexpr unsigned kCount = 2 * kPairs;
  // Every input is against the same level.
  const screen::Input& level = *ins[0];
  HitList lists[screen::kTileRanges];
  for (unsigned t = 0; t < ranges; ++t) lists[t] = {hits + t * stride, 0};
  alignas(32) std::int32_t wide[8 * kPairs];
  const __m256i* pairs[screen::kTileRanges];
  for (unsigned t = 0; t < ranges; ++t) pairs[t] = reinterpret_cast<const __m256i*>(ins[t]->pairs);
  avx2::Range8Scales rough[screen::kTileRanges];
  for (unsigned t = 0; t < ranges; ++t) rough[t] = avx2::Range8ScalesOf(*ins[t]);
  // The Klein forms of each range's version 0 and its transpose.
  RangeKlein4 rangeKleins[kPairs == 8 ? screen::kTileRanges : 1];
  RangeKlein2 rangeKleins2[kPairs == 2 ? screen::kTileRanges : 1];
  for (unsigned t = 0; t < ranges; ++t) {
    if constexpr (kPairs == 8) {
      rangeKleins[t] = RangeKlein4Of(ins[t]->wide);
    } else {
      rangeKleins2[t] = RangeKlein2Of(ins[t]->wide);
    }
  }

  auto dotsWith = [&](unsigned t, const std::int32_t* domain) {
    __m256i d[kPairs];
    Broadcast<kPairs>(domain, d);
    return DotsOf<kPairs>(pairs[t], d);
  };
  // Domain e, its pairs widened in `domain`, for range t from scratch, flat or not.
  auto single = [&](std::size_t e, unsigned t, const std::int32_t* domain) {
    const screen::Input& in = *ins[t];
    HitList& list = lists[t];
    if (level.spreads[e] == 0.0) {
      list.PutFlat(in, e);
      return;
    }
    const screen::Verdict v = screen::ThresholdOf(in, e);
    if (v.skip) return;
    const __m256i dots = dotsWith(t, domain);
    list.Put(e, dots, _mm256_cmpgt_epi32(dots, _mm256_set1_epi32(avx2::LeastDot(v.threshold) - 1)));
  };
  // The exact thresholds of a group left, as the least dot product less 1 of each of its
  // four domains; those of a flat domain are not used.
  auto belowOf = [&](unsigned t, const avx2::Domain4& d) {
    return avx2::BelowLeastOf4(avx2::RangeOf4(avx2::Range4ScalesOf(*ins[t]), d));
  };
  std::size_t e = first;
  for (; e + 8 <= last; e += 8) {
    Widen<kPairs>(level.samples + e * kCount, 8, wide);
    const avx2::Domain8 domain = avx2::Domain8Of(level, e);
    // The largest of each domain's eight dot products from the Klein forms, a quarter
    // of the products (at side 4 the 4 x 4 samples serve as cell sums do): a range and
    // group of four none of which the rough pass leaves needs nothing more; the few
    // left get their eight dot products, in pair form, again.
    DomainKlein2 klein2{};
    __m256i turned[8];
    if constexpr (kPairs == 2) {
      klein2 = DomainKlein2Of8(level.samples + e * kCount);
    } else {
      DomainKleinOf8(level.samples + e * kCount, turned);
    }
    // Every range is tested first and the groups left are gathered as bits 2 t + h, so
    // that the few left cost one loop whose end is the only branch seldom foreseen, not
    // a guess for each range and half; taken lowest bit first, each range's hits keep
    // the order of their entries.
    // Bit 8 (t % 8) + j of overs[t / 8] when the rough pass leaves domain e + j for
    // range t; four times each domain's largest dot product, for the exact step.
    std::uint64_t overs[2] = {0, 0};
    alignas(32) std::int32_t fourLargest[screen::kTileRanges][8];
    for (unsigned w = 0; w < 2; ++w) {
      std::uint64_t over = 0;
      for (unsigned t = 8 * w; t < ranges && t < 8 * w + 8; ++t) {
        __m256i largest;
        if constexpr (kPairs == 2) {
          largest = FourLargestDotOf8(rangeKleins2[t], klein2);
        } else {
          largest = FourLargestDotOf8(rangeKleins[t], turned);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(fourLargest[t]), largest);
        over |= static_cast<std::uint64_t>(_mm256_movemask_ps(
                    avx2::RoughLeftOf8(rough[t], domain, _mm256_cvtepi32_ps(largest))))
                << (8 * (t % 8));
      }
      overs[w] = over;
    }
    // The groups of four left: bit 4 k of left[w] when group k of overs[w] has a domain
    // left (range 8 w + k / 2, domains from e + 4 (k % 2)).
    std::uint64_t left[2];
    for (unsigned w = 0; w < 2; ++w) {
      const std::uint64_t any = overs[w] | overs[w] >> 1;
      left[w] = (any | any >> 2) & 0x1111111111111111u;
    }
    if ((left[0] | left[1]) == 0) continue;
    // The exact step of every group left first, then the dot products of its hits: each
    // group's chain of doubles, from the domains' numbers to the least dot product, is
    // long, and the groups' chains overlap only when no hit waits on them. A domain is
    // a hit when its largest dot product exceeds the least less 1, which about half of
    // the domains left are not; a flat domain is measured on its own. Bit 8 (t % 8) + j of
    // hit[t / 8] when domain e + j goes on for range t.
    const avx2::Domain4 halves[2] = {avx2::Domain4Of(level, e), avx2::Domain4Of(level, e + 4)};
    const auto flats = static_cast<unsigned>(_mm256_movemask_ps(domain.flat));
    alignas(16) std::int32_t below[screen::kTileRanges][8];
    std::uint64_t hit[2] = {0, 0};
    for (unsigned w = 0; w < 2; ++w) {
      for (std::uint64_t rest = left[w]; rest != 0; rest &= rest - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(rest));
        const unsigned t = 8 * w + bit / 8, h = bit / 4 % 2;
        const __m128i least = belowOf(t, halves[h]);
        _mm_store_si128(reinterpret_cast<__m128i*>(below[t] + 4 * h), least);
        const __m128i most = _mm_srai_epi32(
            _mm_load_si128(reinterpret_cast<const __m128i*>(fourLargest[t] + 4 * h)), 2);
        const auto goes =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(most, least)))) |
            (flats >> (4 * h) & 0xFu);
        hit[w] |= static_cast<std::uint64_t>(goes) << bit;
      }
    }
    for (unsigned w = 0; w < 2; ++w) {
      for (std::uint64_t rest = hit[w]; rest != 0; rest &= rest - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(rest));
        const unsigned t = 8 * w + bit / 8, j = bit % 8;
        if ((flats >> j & 1) != 0) {
          lists[t].PutFlat(*ins[t], e + j);
          continue;
        }
        const __m256i dots = dotsWith(t, wide + j * kPairs);
        lists[t].Put(e + j, dots, _mm256_cmpgt_epi32(dots, _mm256_set1_epi32(below[t][j])));
      }
    }
  }
  for (; e < last; ++e) {
    Widen<kPairs>(level.samples + e * kCount, 1, wide);
    for (unsigned t = 0; t < ranges; ++t) single(e, t, wide);
  }
  for (unsigned t = 0; t < ranges; ++t) counts[t] = lists[t].n;
}

// The eight dot products of a range with a domain at sides 8 and 16 the same way as the
// sums of cell products above, on the samples: with the block's parts even and odd under
// the mirrors on its top-left quarter (KleinOf's K_ab, i and j below n / 2), the range's
// version 0 and its transpose (version 6) give all eight from 2 n products where the
// plain form takes 8 n. K values stay within 4 * 255, products below 2^20, and four times
// a dot product below 2^27.
//
// A block's Klein form: its parts ++, +-, -+, -- on the quarter row by row, four values
// of each part a register, ++ and +- in the low half and -+ and -- in the high one, so
// that the sums of products of one register's 32-bit lanes keep the four parts apart;
// `row(i)` gives row i widened to 16 bits.
template <unsigned kSide, typename Row>
__attribute__((always_inline)) inline void SampleKleinOf(Row row, std::int16_t* out) {
  constexpr unsigned kHalf = kSide / 2;
  // Two rows of the quarter at a time, one in each half: each row's first half, and its
  // second half reversed, which the mirror in x lays on it.
  for (unsigned i = 0; i < kHalf; i += 2) {
    __m256i first, second, firstBottom, secondBottom;
    if constexpr (kSide == 16) {
      const __m256i top = row(i), next = row(i + 1);
      const __m256i bottom = row(kSide - 1 - i), nextBottom = row(kSide - 2 - i);
      first = _mm256_permute2x128_si256(top, next, 0x20);
      second = _mm256_permute2x128_si256(top, next, 0x31);
      firstBottom = _mm256_permute2x128_si256(bottom, nextBottom, 0x20);
      secondBottom = _mm256_permute2x128_si256(bottom, nextBottom, 0x31);
    } else {
      static_assert(kSide == 8);
      // A row of eight: its halves are the two 64-bit halves of its register.
      const __m256i tops = _mm256_set_m128i(row(i + 1), row(i));
      const __m256i bottoms = _mm256_set_m128i(row(kSide - 2 - i), row(kSide - 1 - i));
      first = _mm256_unpacklo_epi64(tops, tops);
      second = _mm256_unpackhi_epi64(tops, tops);
      firstBottom = _mm256_unpacklo_epi64(bottoms, bottoms);
      secondBottom = _mm256_unpackhi_epi64(bottoms, bottoms);
    }
    const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                             14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    const __m256i mirrored = _mm256_shuffle_epi8(second, reverse);
    const __m256i mirroredBottom = _mm256_shuffle_epi8(secondBottom, reverse);
    const __m256i evenTop = _mm256_add_epi16(first, mirrored);
    const __m256i oddTop = _mm256_sub_epi16(first, mirrored);
    const __m256i evenBottom = _mm256_add_epi16(firstBottom, mirroredBottom);
    const __m256i oddBottom = _mm256_sub_epi16(firstBottom, mirroredBottom);
    const __m256i parts[4] = {
        _mm256_add_epi16(evenTop, evenBottom), _mm256_sub_epi16(evenTop, evenBottom),
        _mm256_add_epi16(oddTop, oddBottom), _mm256_sub_epi16(oddTop, oddBottom)};
    // Rows i and i + 1, four values of each part a register.
    const __m256i low = _mm256_unpacklo_epi64(parts[0], parts[1]);
    const __m256i high = _mm256_unpacklo_epi64(parts[2], parts[3]);
    constexpr unsigned kRow = kHalf * 4;  // int16 values of a row's registers
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + kRow * i),
                       _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + kRow * (i + 1)),
                       _mm256_permute2x128_si256(low, high, 0x31));
    if constexpr (kSide == 16) {
      const __m256i lowNext = _mm256_unpackhi_epi64(parts[0], parts[1]);
      const __m256i highNext = _mm256_unpackhi_epi64(parts[2], parts[3]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + kRow * i + 16),
                         _mm256_permute2x128_si256(lowNext, highNext, 0x20));
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + kRow * (i + 1) + 16),
                         _mm256_permute2x128_si256(lowNext, highNext, 0x31));
    }
  }
}

// A domain's form from its bytes, the same numbers in the same places as SampleKleinOf's:
// a row's samples c_j and c_(n-1-j) side by side in both halves, and one multiply-add of
// bytes gives its even sums c_j + c_(n-1-j) in the low half and its odd differences in
// the high one; a row of the quarter and its mirror in y then make the four parts at
// once, ++ and -+ in their sum, +- and -- in their difference. Every number is a whole
// one within 4 * 255, so nothing saturates. At side 8 a half holds two rows, i and
// i + 1 from the top and their mirrors from the bottom, which gives two rows of the
// quarter a register.
template <unsigned kSide>
__attribute__((always_inline)) inline void DomainKleinBytesOf(const std::uint8_t* samples,
                                                              std::int16_t* out) {
  const __m256i signs = _mm256_setr_epi8(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, 1,
                                         -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1);
  auto halves = [&](unsigned i, __m256i pairs) {
    const __m256i rows = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i * kSide)));
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(rows, pairs), signs);
  };
  if constexpr (kSide == 16) {
    const __m256i pairs = _mm256_setr_epi8(0, 15, 1, 14, 2, 13, 3, 12, 4, 11, 5, 10, 6, 9, 7, 8, 0,
                                           15, 1, 14, 2, 13, 3, 12, 4, 11, 5, 10, 6, 9, 7, 8);
    for (unsigned i = 0; i < 8; ++i) {
      const __m256i top = halves(i, pairs), bottom = halves(15 - i, pairs);
      const __m256i even = _mm256_add_epi16(top, bottom), odd = _mm256_sub_epi16(top, bottom);
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + 32 * i),
                         _mm256_unpacklo_epi64(even, odd));
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + 32 * i + 16),
                         _mm256_unpackhi_epi64(even, odd));
    }
  } else {
    static_assert(kSide == 8);
    // Rows i, i + 1 from the top; from the bottom rows 6 - i, 7 - i, taken the other way.
    const __m256i topPairs = _mm256_setr_epi8(0, 7, 1, 6, 2, 5, 3, 4, 8, 15, 9, 14, 10, 13, 11, 12,
                                              0, 7, 1, 6, 2, 5, 3, 4, 8, 15, 9, 14, 10, 13, 11, 12);
    const __m256i bottomPairs =
        _mm256_setr_epi8(8, 15, 9, 14, 10, 13, 11, 12, 0, 7, 1, 6, 2, 5, 3, 4, 8, 15, 9, 14, 10, 13,
                         11, 12, 0, 7, 1, 6, 2, 5, 3, 4);
    for (unsigned i = 0; i < 4; i += 2) {
      const __m256i top = halves(i, topPairs), bottom = halves(6 - i, bottomPairs);
      const __m256i even = _mm256_add_epi16(top, bottom), odd = _mm256_sub_epi16(top, bottom);
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * i),
                         _mm256_unpacklo_epi64(even, odd));
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * (i + 1)),
                         _mm256_unpackhi_epi64(even, odd));
    }
  }
}

template <unsigned kSide>
__attribute__((always_inline)) inline void RangeKleinOf(const std::int16_t* version,
                                                        std::int16_t* out) {
  if constexpr (kSide == 16) {
    SampleKleinOf<16>(
        [&](unsigned i) {
          return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(version + i * 16));
        },
        out);
  } else {
    SampleKleinOf<8>(
        [&](unsigned i) {
          return _mm_loadu_si128(reinterpret_cast<const __m128i*>(version + i * 8));
        },
        out);
  }
}

// An empty asm that claims to change each value in its register. GCC otherwise forms
// every product of a block before it adds any, spills half of them, and loads each
// form's row again for every product it takes part in.
template <typename V>
__attribute__((always_inline)) inline void HeldOne(V& v) {
  __asm__("" : "+x"(v));
}
template <typename... V>
__attribute__((always_inline)) inline void Held(V&... v) {
  (HeldOne(v), ...);
}

// The eight dot products, version k in lane k (the isometries' numbering: 1, 2 and 4
// mirror version 0 in x, in y and in both; 5, 3 and 7 mirror version 6 so), from the
// range's two Klein forms one after the other and the domain's; kDomains domains at
// once, so that each register of the range's forms is loaded once for all of them.
template <unsigned kSide, unsigned kDomains>
__attribute__((always_inline)) inline void KleinDots(const std::int16_t* range,
                                                     const std::int16_t* const* domains,
                                                     __m256i* out) {
  constexpr unsigned kRows = kSide * kSide / 16, kCount = kSide * kSide;
  // Of version 0 and of version 6, every lane one part's.
  __m256i plain[kDomains], turned[kDomains];
  for (unsigned k = 0; k < kDomains; ++k) plain[k] = turned[k] = _mm256_setzero_si256();
#pragma GCC unroll 16
  for (unsigned m = 0; m < kRows; ++m) {
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(range + 16 * m));
    __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(range + kCount + 16 * m));
    Held(r, t);
    for (unsigned k = 0; k < kDomains; ++k) {
      __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(domains[k] + 16 * m));
      Held(d);
      plain[k] = _mm256_add_epi32(plain[k], _mm256_madd_epi16(d, r));
      turned[k] = _mm256_add_epi32(turned[k], _mm256_madd_epi16(d, t));
      Held(plain[k], turned[k]);
    }
  }
  for (unsigned k = 0; k < kDomains; ++k) {
    // s_++, s_+- of version 0, the same of version 6, then s_-+, s_-- of both in the high
    // half; adding and taking the halves away gives the mirror in x, then adding and
    // taking neighbours away the mirror in y: four times each version's dot product.
    const __m256i s = _mm256_hadd_epi32(plain[k], turned[k]);
    const __m256i x =
        _mm256_add_epi32(_mm256_permute2x128_si256(s, s, 0x01),
                         _mm256_sign_epi32(s, _mm256_setr_epi32(1, 1, 1, 1, -1, -1, -1, -1)));
    const __m256i four =
        _mm256_add_epi32(_mm256_sign_epi32(x, _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1)),
                         _mm256_shuffle_epi32(x, 0xB1));
    out[k] = _mm256_permutevar8x32_epi32(_mm256_srai_epi32(four, 2),
                                         _mm256_setr_epi32(0, 4, 1, 3, 5, 6, 2, 7));
  }
}

// Sides 8 and 16, in chunks of the stretch. The chunk's domains are readied once: in
// floats for the rough pass (CellDomain8Of), the Klein forms of their cell sums turned
// about, and the Klein forms of their samples, which some range nearly always dots (made
// in one loop, so that the samples' loads do not wait on one another). Then, range by
// range, two loops over the chunk, so that no branch waits on a domain's numbers:
// - eight domains at a time, their rough thresholds on both sides of T, the largest
//   sums of cell products and the rough cell bound, which leave few domains;
// - the eight dot products (KleinDots) of each domain left, four domains at a time, in
//   entry order, told from T by the rough thresholds; the few in doubt get their exact
//   threshold (screen::ThresholdOf).
// A tail goes one domain at a time.
template <unsigned kCount>
void ScreenTileCells(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                     std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts) {
  constexpr std::size_t kChunk = 64;
  const screen::Input& level = *ins[0];
  HitList lists[screen::kTileRanges];
  for (unsigned t = 0; t < ranges; ++t) lists[t] = {hits + t * stride, 0};
  constexpr unsigned kSide = kCount == 64 ? 8 : 16;
  avx2::CellDomain8 domains[kChunk / 8];
  __m256i turned[kChunk / 8][8];
  // The Klein forms of the chunk's groups of eight.
  alignas(32) std::int16_t domainKleins[kChunk][kCount];
  // Each range's two sample Klein forms, made at the first chunk that dots a domain
  // (bit t of `made`) and kept for the rest.
  alignas(32) std::int16_t rangeKleins[screen::kTileRanges][2 * kCount];
  unsigned made = 0;
  // Each range's scalars of the rough pass and the Klein forms of its cell sums, which
  // every chunk needs.
  avx2::CellRange8 roughs[screen::kTileRanges];
  RangeKlein cellKleins[screen::kTileRanges];
  for (unsigned t = 0; t < ranges; ++t) {
    roughs[t] = avx2::CellRange8Of(*ins[t]);
    cellKleins[t] = RangeKleinOf(ins[t]->rangeCells);
  }
  for (std::size_t start = first; start < last; start += kChunk) {
    const std::size_t end = last - start < kChunk ? last : start + kChunk;
    const std::size_t groups = (end - start) / 8;
    for (std::size_t g = 0; g < groups; ++g) {
      domains[g] = avx2::CellDomain8Of(level, start + 8 * g);
      alignas(32) std::int16_t klein[8 * screen::kCells];
      for (unsigned j = 0; j < 8; ++j) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(klein + j * screen::kCells),
                           KleinOf(level.cells + (start + 8 * g + j) * screen::kCells));
      }
      CellPairsOf8(klein, turned[g]);
      for (unsigned j = 0; j < 8; ++j) {
        DomainKleinBytesOf<kSide>(level.samples + (start + 8 * g + j) * kCount,
                                  domainKleins[8 * g + j]);
      }
    }
    for (unsigned t = 0; t < ranges; ++t) {
      const screen::Input& in = *ins[t];
      // A copy, so that the list's end stays in a register: to the compiler the hits'
      // stores might change the array's.
      HitList list = lists[t];
      const avx2::CellRange8& rough = roughs[t];
      const RangeKlein& klein = cellKleins[t];
      auto dots = [&](std::size_t e) {
        return avx2::Dot8WideReg(in.wide, in.samples + e * kCount, kCount);
      };
      auto lowsOf4 = [&](std::size_t e) {
        __m256i lows[4];
        for (unsigned j = 0; j < 4; ++j)
          lows[j] = LowDotsOf(in.pairs, in.cells + (e + j) * screen::kCells);
        return avx2::LargestOf4(lows);
      };
      // One domain from scratch, flat ones included.
      auto single = [&](std::size_t e) {
        if (in.spreads[e] == 0.0) {
          list.PutFlat(in, e);
          return;
        }
        const screen::Verdict v = screen::ThresholdOf(in, e);
        if (v.skip) return;
        const __m256i lows = LowDotsOf(in.pairs, in.cells + e * screen::kCells);
        if (screen::CellsRuleOut(in, e, avx2::LargestOf8(lows), v.threshold)) return;
        const __m256i p = dots(e);
        list.Put(e, p, _mm256_cmpgt_epi32(p, _mm256_set1_epi32(avx2::LeastDot(v.threshold) - 1)));
      };
      // The exact step of four domains from e on their own, only in a chunk's tail: what
      // it needs of the range is made here, not for every chunk.
      auto exact = [&](std::size_t e) {
        const __m256d sp = _mm256_loadu_pd(in.spreads + e);
        if (_mm256_movemask_pd(_mm256_cmp_pd(sp, _mm256_setzero_pd(), _CMP_EQ_OQ)) != 0) {
          for (std::size_t j = e; j < e + 4; ++j) single(j);
          return;
        }
        const avx2::Range4 th = avx2::RangeOf4(avx2::Range4ScalesOf(in), avx2::Domain4Of(in, e));
        auto need = static_cast<unsigned>(~_mm256_movemask_pd(th.never) & 0xF);
        if (need == 0) return;
        need &=
            ~avx2::CellsRuleOutOf4(lowsOf4(e), in.highRoots + e, th.threshold,
                                   _mm256_set1_pd(in.rangeHighRoot), _mm256_set1_pd(in.cellArea));
        if (need == 0) return;
        alignas(16) std::int32_t below[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(below), avx2::BelowLeastOf4(th));
        for (; need != 0; need &= need - 1) {
          const auto j = static_cast<unsigned>(__builtin_ctz(need));
          const __m256i p = dots(e + j);
          list.Put(e + j, p, _mm256_cmpgt_epi32(p, _mm256_set1_epi32(below[j])));
        }
      };
      // The rough pass over the chunk's groups of eight, without branches: bit j of
      // `left` when domain start + j is left for its dot products, and the bars that
      // tell most of its dot products from T (RoughCells8).
      alignas(32) float least[kChunk], surely[kChunk];
      std::uint64_t left = 0, flats = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        const avx2::CellDomain8& d = domains[g];
        const avx2::RoughCells8 r = avx2::RoughCellsOf8(rough, d);
        const __m256i most = LargestLowOf8(klein, turned[g]);
        _mm256_store_ps(least + 8 * g, r.least);
        _mm256_store_ps(surely + 8 * g, r.surely);
        const unsigned out = r.passed | avx2::RoughCellsRuleOutOf8(rough, d, most, r.threshold);
        left |= static_cast<std::uint64_t>((~out & 0xFFu) | d.flats) << (8 * g);
        flats |= static_cast<std::uint64_t>(d.flats) << (8 * g);
      }
      // A flat domain has its closed-form total; the other domains left have their dot
      // products taken (`dotted`) and, but for the few that the rough thresholds leave
      // in doubt, need no exact threshold. An exact step before the dot products would
      // rule out a little more, but nothing it rules out has a dot product at its
      // threshold either.
      const std::uint64_t dotted = left & ~flats;
      std::int16_t* const rangeKlein = rangeKleins[t];
      if (dotted != 0 && (made >> t & 1u) == 0) {
        RangeKleinOf<kSide>(in.wide, rangeKlein);
        RangeKleinOf<kSide>(in.wide + 6 * kCount, rangeKlein + kCount);
        made |= 1u << t;
      }
      auto put = [&](unsigned j, __m256i p) {
        const __m256 dot = _mm256_cvtepi32_ps(p);
        const __m256 pass = _mm256_cmp_ps(dot, _mm256_set1_ps(surely[j]), _CMP_GE_OQ);
        const __m256 fail = _mm256_cmp_ps(dot, _mm256_set1_ps(least[j]), _CMP_LT_OQ);
        if (_mm256_movemask_ps(_mm256_or_ps(pass, fail)) == 0xFF) {
          list.Put(start + j, p, _mm256_castps_si256(pass));
          return;
        }
        const screen::Verdict v = screen::ThresholdOf(in, start + j);
        if (v.skip) return;
        list.Put(start + j, p,
                 _mm256_cmpgt_epi32(p, _mm256_set1_epi32(avx2::LeastDot(v.threshold) - 1)));
      };
      // Four domains at a time from a run of dotted domains, taken straight from its
      // bits; a short group repeats its last domain and drops the copies' dot products.
      auto dotRun = [&](std::uint64_t run) {
        while (run != 0) {
          unsigned j[4], n = 0;
#pragma GCC unroll 4
          for (; n < 4 && run != 0; ++n, run &= run - 1)
            j[n] = static_cast<unsigned>(__builtin_ctzll(run));
          const std::int16_t* four[4];
          for (unsigned k = 0; k < 4; ++k) four[k] = domainKleins[j[k < n ? k : n - 1]];
          __m256i p[4];
          KleinDots<kSide, 4>(rangeKlein, four, p);
#pragma GCC unroll 4
          for (unsigned k = 0; k < 4; ++k)
            if (k < n) put(j[k], p[k]);
        }
      };
      // A flat domain left ends a run, so that the hits keep the order of their entries.
      for (std::uint64_t rest = left; rest != 0;) {
        const std::uint64_t flatsLeft = rest & flats;
        const std::uint64_t before = (flatsLeft & (0 - flatsLeft)) - 1;  // all when none
        dotRun(rest & before);
        if (flatsLeft == 0) break;
        list.PutFlat(in, start + static_cast<unsigned>(__builtin_ctzll(flatsLeft)));
        rest &= ~before;
        rest &= rest - 1;
      }
      std::size_t e = start + 8 * groups;
      for (; e + 4 <= end; e += 4) exact(e);
      for (; e < end; ++e) single(e);
      lists[t] = list;
    }
  }
  for (unsigned t = 0; t < ranges; ++t) counts[t] = lists[t].n;
}

}  // namespace

void ScreenTileAvx2(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                    std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts) {
  if (ranges == 0) return;
  switch (ins[0]->count) {
    case 4:
      ScreenTileOf<2>(ins, ranges, first, last, hits, stride, counts);
      break;
    case 16:
      ScreenTileOf<8>(ins, ranges, first, last, hits, stride, counts);
      break;
    case 64:
      ScreenTileCells<64>(ins, ranges, first, last, hits, stride, counts);
      break;
    default:
      ScreenTileCells<256>(ins, ranges, first, last, hits, stride, counts);
      break;
  }
}

}  // namespace fif

#endif
