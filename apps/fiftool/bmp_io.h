#pragma once
// 24-bit uncompressed Windows bitmaps for the tools: reading for comparisons, writing
// the decoded picture. The encoder's own loader, with its messages, is in encoder/.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// Where a bitmap's pixels are, from its headers.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  bool topDown = false;
  std::uint64_t offset = 0;    // of the pixel array, from the start of the file
  std::uint64_t rowBytes = 0;  // 3 x width
  std::uint64_t stride = 0;    // rowBytes padded to a multiple of 4

  // The bytes of the pixel array that must be there (the last row's padding may not).
  std::uint64_t PixelBytes() const { return rows == 0 ? 0 : stride * (rows - 1) + rowBytes; }
};

// The file header and BITMAPINFOHEADER (or later): 24 bits, no compression, bottom-up
// or top-down, within `limits`. Reads the first kBmpHeaderBytes of `bytes`.
inline constexpr std::size_t kBmpHeaderBytes = 54;
const char* ParseBmpHeader(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits,
                           BmpLayout* layout);
// The rows of `pixels` (layout.PixelBytes() of them) into `out`.
void CopyBmpRows(const BmpLayout& layout, const std::uint8_t* pixels, Raster* out);

// Parses a whole file image. Returns nullptr on success, else what is wrong.
const char* ParseBmp(const std::uint8_t* bytes, std::size_t size, Raster* out,
                     const PictureLimits& limits = {});

// A bottom-up 24-bit bitmap (positive height) whose stored row k is row k of `picture`;
// rows padded with zero bytes to a multiple of 4.
std::vector<std::uint8_t> EncodeBmp(const RasterView& picture);

}  // namespace fif::fiftool
