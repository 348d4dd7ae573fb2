#pragma once
// A post-filter for pictures decoded at a scale: the seams between the leaves of the
// quadtrees, which a larger picture makes K times wider, are softened by a tent filter
// of radius K across each seam, applied to the K samples on either side of it only.
#include <cstdint>

#include "decoder/records.h"

namespace fif {

// `plane` is the decoded plane of width x height samples at `scale`; `work` a second
// buffer of the same size. Edges along the plane's border are left as they are.
void SmoothLeafEdges(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                     std::uint32_t width, std::uint32_t height, unsigned scale);

}  // namespace fif
