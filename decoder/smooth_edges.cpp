#include "decoder/smooth_edges.h"

#include <cstddef>
#include <cstring>

namespace fif {
namespace {

// One leaf's place in the scaled plane.
struct Place {
  std::size_t x, y, side;
};

// Filters across the left edge of `leaf` (across = 1) or its top edge (across = the row
// stride), reading `from` and writing `to`. Every leaf is at least 2K samples wide, so
// the window of 4K samples around the edge stays inside the two leaves it separates.
void SmoothEdge(const Place& leaf, const std::uint8_t* from, std::uint8_t* to, std::size_t width,
                std::ptrdiff_t across, bool vertical, unsigned scale) {
  const auto k = static_cast<std::ptrdiff_t>(scale);
  const std::ptrdiff_t along = vertical ? static_cast<std::ptrdiff_t>(width) : 1;
  const std::size_t first = leaf.y * width + leaf.x;
  unsigned total = 0;
  for (std::ptrdiff_t u = -k; u <= k; ++u) total += static_cast<unsigned>(k + 1 - (u < 0 ? -u : u));
  for (std::size_t i = 0; i < leaf.side; ++i) {
    const std::uint8_t* in = from + first + static_cast<std::ptrdiff_t>(i) * along;
    std::uint8_t* out = to + first + static_cast<std::ptrdiff_t>(i) * along;
    for (std::ptrdiff_t t = -k; t < k; ++t) {
      unsigned sum = 0;
      for (std::ptrdiff_t u = -k; u <= k; ++u)
        sum += static_cast<unsigned>(k + 1 - (u < 0 ? -u : u)) * in[(t + u) * across];
      out[t * across] = static_cast<std::uint8_t>((sum + total / 2) / total);
    }
  }
}

template <typename Visit>
void EveryLeaf(const PlaneRecords& records, unsigned scale, Visit visit) {
  for (const ConstantLeaf& leaf : records.constants)
    visit(Place{std::size_t{scale} * leaf.x, std::size_t{scale} * leaf.y,
                std::size_t{scale} * leaf.side});
  for (const MatchLeaf& leaf : records.matches)
    visit(Place{std::size_t{scale} * leaf.x, std::size_t{scale} * leaf.y,
                std::size_t{scale} * leaf.side});
}

}  // namespace

void SmoothLeafEdges(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                     std::uint32_t width, std::uint32_t height, unsigned scale) {
  const std::size_t samples = std::size_t{width} * height;
  const auto stride = static_cast<std::ptrdiff_t>(width);
  // Across the vertical seams first, then across the horizontal ones, each pass reading
  // a copy so that the order of the leaves does not matter.
  std::memcpy(work, plane, samples);
  EveryLeaf(records, scale, [&](const Place& p) {
    if (p.x > 0) SmoothEdge(p, work, plane, width, 1, true, scale);
  });
  std::memcpy(work, plane, samples);
  EveryLeaf(records, scale, [&](const Place& p) {
    if (p.y > 0) SmoothEdge(p, work, plane, width, stride, false, scale);
  });
}

}  // namespace fif
