#include "format/isometry.h"

#include <cstring>

namespace fif {

namespace {

// Where result sample (0, 0) comes from, and how the source index moves along a result
// row (colStep) and from one result row to the next (rowStep), in units of samples.
struct Walk {
  long start, colStep, rowStep;
};

Walk WalkFor(unsigned k, long n) {
  switch (k) {
    case 1:
      return {n - 1, -1, n};
    case 2:
      return {(n - 1) * n, 1, -n};
    case 3:
      return {n - 1, n, -1};
    case 4:
      return {n * n - 1, -1, -n};
    case 5:
      return {(n - 1) * n, -n, 1};
    case 6:
      return {0, n, 1};
    case 7:
      return {n * n - 1, -n, -1};
    default:
      return {0, 1, n};
  }
}

}  // namespace

void ApplyIsometry(const std::uint8_t* src, std::uint8_t* dst, unsigned n, unsigned k) {
  if (k == 0) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * n);
    return;
  }
  const Walk w = WalkFor(k, static_cast<long>(n));
  for (unsigned r = 0; r < n; ++r) {
    long at = w.start + static_cast<long>(r) * w.rowStep;
    for (unsigned c = 0; c < n; ++c, at += w.colStep) *dst++ = src[at];
  }
}

}  // namespace fif
