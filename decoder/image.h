#pragma once
// The decoded planes interleaved into the bottom-up bitmap the window paints.
#include <cstdint>

#include "decoder/decoder.h"

namespace fif {

// Row k of the image is plane row k; pixels are blue, green, red; fill bytes are zero.
// nullptr when the heap refuses.
DibImage* BuildImage(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                     std::uint16_t width, std::uint16_t height);

}  // namespace fif
