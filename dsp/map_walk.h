#pragma once
// The walk of mapWalk (kernels.h), written once for every table: each passes its own
// mapErrorWithin (WalkWith), and the AVX2 one a count it fixes.
#include <bit>

#include "dsp/kernels.h"
#include "dsp/screen.h"

namespace fif {

// `map(domain, range, scale, offset, limit, order)` is mapErrorWithin at `count`. The
// cursor and the input are held in locals: where the map is a call, whatever it could
// reach would otherwise be stored before it and loaded again after it.
template <class Map>
inline MapStop WalkFitted(const MapInput& in, unsigned count, const screen::Hit* hits,
                          const FittedHit* fits, unsigned n, std::uint64_t limit, MapCursor& cursor,
                          const Map& map) {
  const std::uint8_t* const domains = in.domains;
  const std::uint8_t* const* const ranges = in.ranges;
  const MapOrder* const orders = in.orders;
  unsigned h = cursor.hit;
  unsigned left = cursor.left;
  while (h < n) {
    const screen::Hit& hit = hits[h];
    if (hit.mask == screen::kFlat) {
      if (left != 0) {
        cursor = {h, 0};
        return {h, kFlatCandidate, 0};
      }
    } else {
      const FittedHit& f = fits[h];
      const std::uint8_t* domain = domains + hit.entry * count;
      while (left != 0) {
        const auto j = static_cast<unsigned>(std::countr_zero(left));
        left &= left - 1;
        const unsigned k = f.isometries[j];
        const MapOrder* order = orders != nullptr ? orders + k : nullptr;
        const std::uint64_t total = map(domain, ranges[k], f.scales[j], f.offsets[j], limit, order);
        if (total <= limit) {
          cursor = {h, left};
          return {h, j, total};
        }
      }
    }
    if (++h < n) left = fits[h].accepted;
  }
  cursor = {n, 0};
  return {n, 0, 0};
}

// A table's mapErrorWithin, as mapWalk's map.
using MapWithin = std::uint64_t (*)(const std::uint8_t* domain, const std::uint8_t* range,
                                    unsigned count, double scale, double offset,
                                    std::uint64_t limit, const MapOrder* order);

// mapWalk of a table whose map takes the count as it comes.
template <MapWithin kMap>
MapStop WalkWith(const MapInput& in, const screen::Hit* hits, const FittedHit* fits, unsigned n,
                 std::uint64_t limit, MapCursor& cursor) {
  const unsigned count = in.count;
  return WalkFitted(
      in, count, hits, fits, n, limit, cursor,
      [count](const std::uint8_t* d, const std::uint8_t* r, double s, double o, std::uint64_t l,
              const MapOrder* order) { return kMap(d, r, count, s, o, l, order); });
}

}  // namespace fif
