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
#include <cstddef>
#include <cstdint>

namespace fif {

inline constexpr unsigned kIsometryCount = 8;

// The table above as coefficients: result sample (r, c) of isometry k of a block of side
// n is source sample (rowFromLast (n-1) + rowR r + rowC c, colFromLast (n-1) + colR r +
// colC c).
struct IsometryMap {
  int rowR, rowC, rowFromLast, colR, colC, colFromLast;
};
inline constexpr IsometryMap kIsometryMaps[kIsometryCount] = {
    {1, 0, 0, 0, 1, 0},   {1, 0, 0, 0, -1, 1}, {-1, 0, 1, 0, 1, 0}, {0, 1, 0, -1, 0, 1},
    {-1, 0, 1, 0, -1, 1}, {0, -1, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 0},  {0, -1, 1, -1, 0, 1}};

// The same as a walk through a source whose next sample across is `across` and next row
// `down` away: result sample (r, c) is at start + r * rowStep + c * colStep.
struct IsometryWalk {
  std::ptrdiff_t start, rowStep, colStep;
};

inline IsometryWalk WalkOf(unsigned k, std::ptrdiff_t n, std::ptrdiff_t across,
                           std::ptrdiff_t down) {
  const IsometryMap& m = kIsometryMaps[k & 7];
  return {(m.rowFromLast * down + m.colFromLast * across) * (n - 1),
          m.rowR * down + m.colR * across, m.rowC * down + m.colC * across};
}

// Permutes `n` x `n` samples of `src` into `dst` (distinct buffers) by isometry k < 8.
void ApplyIsometry(const std::uint8_t* src, std::uint8_t* dst, unsigned n, unsigned k);

}  // namespace fif
