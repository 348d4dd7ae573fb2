/*
 * Copies a square block through one of eight symmetries by stepping a signed offset through the
 * source; isometry 0 is a plain memcpy instead.
 */
#include "format/isometry.h"

#include <cstring>

namespace fif {

void ApplyIsometry(const std::uint8_t* src, std::uint8_t* dst, unsigned n, unsigned k) {
  if (k == 0) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * n);
    return;
  }
  const IsometryWalk w = WalkOf(k, n, 1, n);
  for (unsigned r = 0; r < n; ++r) {
    std::ptrdiff_t at = w.start + static_cast<std::ptrdiff_t>(r) * w.rowStep;
    for (unsigned c = 0; c < n; ++c, at += w.colStep) *dst++ = src[at];
  }
}

}  // namespace fif
