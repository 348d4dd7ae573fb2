/*
 * Checks a caller's picture description and turns it into a pointer to the bottom row plus a
 * signed step to the row above. Coders can then walk both orientations alike, without a copy of
 * the pixels. The output is written only after the checks have passed.
 */
#include "libfif/picture_in.h"

#include "format/format.h"
#include "libfif/api.h"

namespace fif::api {

fif_status ReadPicture(const fif_image* picture, PictureRows* out, fif_fault* fault) {
  if (!Sized(picture))
    return Report(fault, FIF_INVALID_ARGUMENT, "no picture, or a fif_image of unknown size");
  const fif_image& p = *picture;
  if (p.format != FIF_RGB8 && p.format != FIF_BGR8)
    return Report(fault, FIF_INVALID_ARGUMENT, "unknown pixel format");
  if (p.orientation != FIF_TOP_DOWN && p.orientation != FIF_BOTTOM_UP)
    return Report(fault, FIF_INVALID_ARGUMENT, "unknown orientation");
  if (p.width > kMaxWidth || p.height > kMaxHeight ||
      std::uint64_t{p.width} * p.height > kMaxSamples)
    return Report(fault, FIF_TOO_LARGE,
                  "too large: at most 32767 pixels across, 65535 down and 2^26 in all");
  const std::size_t packed = std::size_t{3} * p.width;
  const std::size_t stride = p.stride == 0 ? packed : p.stride;
  if (stride < packed) return Report(fault, FIF_INVALID_ARGUMENT, "stride below 3 x width");
  // Keeps the row offsets below within std::ptrdiff_t. The added 1 also avoids dividing by zero
  // when the height is 0.
  if (stride > static_cast<std::size_t>(PTRDIFF_MAX) / (p.height + 1u))
    return Report(fault, FIF_INVALID_ARGUMENT, "stride too large");
  const bool empty = p.width == 0 || p.height == 0;
  if (p.pixels == nullptr && !empty) return Report(fault, FIF_INVALID_ARGUMENT, "no pixels");
  out->width = p.width;
  out->height = p.height;
  out->order = p.format == FIF_BGR8 ? PixelOrder::Bgr : PixelOrder::Rgb;
  const auto step = static_cast<std::ptrdiff_t>(stride);
  // Handled apart because pixels may be null here and a height of 0 would wrap in height - 1.
  if (empty) {
    out->bottom = p.pixels;
    out->up = step;
  } else if (p.orientation == FIF_BOTTOM_UP) {
    out->bottom = p.pixels;
    out->up = step;
  } else {
    // With 3 rows of 12 bytes the bottom row starts at 24 and the step up is -12.
    out->bottom = p.pixels + static_cast<std::ptrdiff_t>(p.height - 1u) * step;
    out->up = -step;
  }
  return FIF_OK;
}

}  // namespace fif::api
