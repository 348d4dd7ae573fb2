#pragma once
// A picture brought to another size by a Lanczos filter of three lobes, stretched by
// the ratio of the sizes when the picture is reduced, so that every source pixel takes
// its part. fif_decode_* with a chosen width or height decodes at the next whole scale
// above it and reduces with this.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fif::api {

// Rows of three-sample pixels, `stride` bytes apart, in whatever order they are kept.
struct PixelRows {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
};

// Sizes of at least 1. Pixels are filtered in double precision, each sample on its own,
// the two directions one after the other, and rounded to the nearest byte. The rows
// come out in the source's order, packed (3 x width bytes apart).
std::vector<std::uint8_t> Resample(const PixelRows& source, std::uint32_t width,
                                   std::uint32_t height);

}  // namespace fif::api
