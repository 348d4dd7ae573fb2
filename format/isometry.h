#pragma once
// The eight symmetries of a square block. For a block of side n, result sample (r, c)
// is taken from source sample:
//   0 (r, c)            identity
//   1 (r, n-1-c)        mirror left-right
//   2 (n-1-r, c)        mirror top-bottom
//   3 (c, n-1-r)        quarter turn anticlockwise (inverse 5)
//   4 (n-1-r, n-1-c)    half turn
//   5 (n-1-c, r)        quarter turn clockwise (inverse 3)
//   6 (c, r)            transpose
//   7 (n-1-c, n-1-r)    anti-transpose
// The coder matches turned range blocks against upright domains; the decoder turns the
// domain, so the file carries the inverse of the coder's isometry.
#include <cstdint>

namespace fif {

inline constexpr unsigned kIsometryCount = 8;

// Permutes `n` x `n` samples of `src` into `dst` (distinct buffers) by isometry k < 8.
void ApplyIsometry(const std::uint8_t* src, std::uint8_t* dst, unsigned n, unsigned k);

}  // namespace fif
