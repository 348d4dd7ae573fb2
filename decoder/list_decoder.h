#pragma once
// The fast decoder: applies a plane's parsed record list on every pass.
#include <cstdint>

#include "decoder/records.h"

namespace fif {

// Rebuilds one plane: white at the start, then `passes` passes, each writing the
// blocks of the list into one image from the image of the pass before. The decoded
// plane is left in `plane`; `work` is the second image, of the same samples. After an
// even number of passes `work` holds the image the last pass read its domains from.
//
// At `scale` K (1 to kMaxDecodeScale) the plane is K W x K H samples (`width` and
// `height` are those) and every leaf is run K times larger: blocks and domain positions
// at K times their coded places, Flat blocks as their value, and the four samples of a
// raw block enlarged bilinearly. K = 1 is the coded size, sample for sample.
void DecodePlaneFromList(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                         std::uint32_t width, std::uint32_t height, unsigned passes,
                         unsigned scale = 1);

}  // namespace fif
