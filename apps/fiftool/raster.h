#pragma once
// A 24-bit picture as the tools hold it. Rows go in the order of a bottom-up bitmap:
// row 0 is the bottom row on screen, as in the decoder's DibImage and as the encoder
// takes plane row 0 from the first stored row. Each row is 3 x width bytes of blue,
// green, red, without padding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/decoder.h"
#include "fif/fif.h"

namespace fif::fiftool {

// Pictures the tools load have at most this many pixels (files may claim anything):
// the codec's own limit, checked from the header before the pixels are allocated.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// What a command accepts; a larger picture is refused with `tooLarge`.
struct PictureLimits {
  std::uint32_t maxWidth = 0xFFFFFFFFu;
  std::uint32_t maxHeight = 0xFFFFFFFFu;
  std::uint64_t maxPixels = kMaxPixels;
  const char* tooLarge = "picture too large";

  bool Allow(std::uint64_t width, std::uint64_t height) const {
    return width <= maxWidth && height <= maxHeight && width * height <= maxPixels;
  }
};

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgr;

  const std::uint8_t* Row(std::uint32_t y) const { return bgr.data() + std::size_t{3} * width * y; }
};

// Rows of any stride, bottom row first, for the writers.
struct RasterView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
};

inline RasterView ViewOf(const Raster& r) {
  return {r.width, r.height, r.bgr.data(), 3u * std::size_t{r.width}};
}
inline RasterView ViewOf(const DibImage& d) {
  return {d.width, d.height, d.pixels, d.Stride()};
}

// The picture as the C API's coders take it: blue, green, red, bottom row first.
inline fif_image ImageOf(const Raster& r) {
  fif_image image;
  fif_image_init(&image);
  image.width = r.width;
  image.height = r.height;
  image.pixels = const_cast<std::uint8_t*>(r.bgr.data());
  image.format = FIF_BGR8;
  image.orientation = FIF_BOTTOM_UP;
  return image;
}

}  // namespace fif::fiftool
