#pragma once
// A picture brought to another size by a Lanczos filter of three lobes, stretched by
// the ratio of the sizes when the picture is reduced, so that every source pixel takes
// its part. `fiftool decode --width/--height` decodes at the next whole scale above the
// size asked for and reduces with it.
#include <cstdint>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// Sizes of at least 1. Pixels are filtered in double precision, each colour on its
// own, the two directions one after the other, and rounded to the nearest byte.
Raster Resample(const RasterView& source, std::uint32_t width, std::uint32_t height);

}  // namespace fif::fiftool
