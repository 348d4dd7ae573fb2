#pragma once
// The tile screen: several range blocks of one level screened against each domain of
// a stretch at once, so that a domain is read once for all of them and, in the SIMD
// variants, the eight dot products of a range come out as one register with no
// horizontal sums. Each range keeps its own bound; its hits come out in entry order,
// exactly those the one-range screen (screen::Scan) reports one call after another.
//
// The variants hold each range in "pair" form: for the sample pair p (samples 2p and
// 2p + 1) one vector of the eight versions' two samples side by side, version k in
// 32-bit lane k, so that a domain's pair p broadcast to every lane and one 16-bit
// multiply-add give all eight versions' partial sums of that pair.
#include <cstddef>
#include <cstdint>

#include "dsp/screen.h"

namespace fif::screen {

// The most ranges one call takes.
inline constexpr unsigned kTileRanges = 16;

// The sides the tile screen serves (sample counts 4, 16, 64 and 256); at sides 8 and
// 16 every input has the cell pre-bound.
inline bool ServesTile(unsigned count) {
  return count == 4 || count == 16 || count == 64 || count == 256;
}

// What a range's pair form is made of: at sides 2 and 4 its samples, at 8 and 16 its
// cell sums (screen.h), the pre-bound's side-4-like dot product.
inline unsigned PairedCount(unsigned count) {
  return count <= 16 ? count : kCells;
}

// Int16 entries of a pair form of `count` samples: count / 2 pairs of 8 versions x 2
// samples.
inline constexpr unsigned PairsSize(unsigned count) {
  return count * 8;
}

// The pair form of the eight turned versions in `wide` (one after the other).
inline void PairsOf(const std::int16_t* wide, unsigned count, std::int16_t* out) {
  for (unsigned p = 0; p < count / 2; ++p) {
    for (unsigned k = 0; k < 8; ++k) {
      out[(p * 8 + k) * 2] = wide[k * count + 2 * p];
      out[(p * 8 + k) * 2 + 1] = wide[k * count + 2 * p + 1];
    }
  }
}

// The tile screen of domains [first, last) for ranges ins[0 .. ranges), all against
// the same level: range t's hits at hits[t * stride ...], their number in counts[t];
// stride is at least last - first.
template <typename Dot8Wide>
void ScanTile(const Input* const* ins, unsigned ranges, std::size_t first, std::size_t last,
              Hit* hits, std::size_t stride, unsigned* counts, Dot8Wide dot8Wide) {
  for (unsigned t = 0; t < ranges; ++t) {
    // No more hits than entries: the batch never fills before `last`.
    counts[t] =
        Scan(*ins[t], first, last, hits + t * stride, static_cast<unsigned>(stride), dot8Wide);
  }
}

}  // namespace fif::screen
