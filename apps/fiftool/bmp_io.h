#pragma once
// 24-bit uncompressed Windows bitmaps for the tools: reading for comparisons, writing
// the decoded picture. The encoder's own loader, with its messages, is in encoder/.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/fiftool/raster.h"

namespace tools {

// Parses a whole file image: BITMAPINFOHEADER or later, 24 bits, no compression,
// bottom-up or top-down. Returns nullptr on success, else what is wrong.
const char* ParseBmp(const std::uint8_t* bytes, std::size_t size, Raster* out);

// A bottom-up 24-bit bitmap (positive height) whose stored row k is row k of `picture`;
// rows padded with zero bytes to a multiple of 4.
std::vector<std::uint8_t> EncodeBmp(const RasterView& picture);

}  // namespace tools
