#pragma once
// The fast decoder: applies a plane's parsed record list on every pass.
#include <cstdint>

#include "decoder/records.h"

namespace fif {

// Rebuilds one plane: white at the start, then `passes` passes, each writing the
// blocks of the list into one image from the image of the pass before. The decoded
// plane is left in `plane`; `work` is the second image, of the same W x H samples.
void DecodePlaneFromList(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                         std::uint16_t width, std::uint16_t height, unsigned passes);

}  // namespace fif
