/*
 * Deinterleaves three-byte pixels into tightly packed planes, with one running index shared by the
 * three outputs.
 */
#include "format/planes.h"

namespace fif {

void SplitPlanes(const std::uint8_t* first, std::ptrdiff_t stride, std::size_t width,
                 std::size_t height, PixelOrder order, std::uint8_t* const planes[3]) {
  const std::size_t red = order == PixelOrder::Bgr ? 2 : 0;
  // Red and blue take offsets 0 and 2 in either order, green stays at 1.
  const std::size_t blue = 2 - red;
  std::size_t at = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = first + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::size_t x = 0; x < width; ++x, src += 3, ++at) {
      planes[0][at] = src[red];
      planes[1][at] = src[1];
      planes[2][at] = src[blue];
    }
  }
}

}  // namespace fif
