#pragma once
// The caller's pixels as the coders read them: plane row 0 is the bottom row of the
// picture, as it is for a bitmap file, so that the crop and the bytes are the console
// encoder's.
#include <cstddef>
#include <cstdint>

#include "fif/fif.h"
#include "format/planes.h"

namespace fif::api {

struct PictureRows {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* bottom = nullptr;  // the bottom row
  std::ptrdiff_t up = 0;                 // from one row to the one above it
  PixelOrder order = PixelOrder::Rgb;
};

// Checks the description (size, pointers, stride, format, orientation, the format's
// limits of 32767 x 65535 and 2^26 pixels); on a refusal the fault is set.
fif_status ReadPicture(const fif_image* picture, PictureRows* out, fif_fault* fault);

}  // namespace fif::api
