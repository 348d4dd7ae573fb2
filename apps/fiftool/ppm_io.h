#pragma once
// Binary PPM (P6) and PGM (P5) pictures with 8-bit samples: what djpeg and the netpbm
// tools write and read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// Returns nullptr on success, else what is wrong. The size in the header is held to
// `limits` before the samples are read.
const char* ReadPnm(std::FILE* file, Raster* out, const PictureLimits& limits = {});
const char* ParsePnm(const std::uint8_t* bytes, std::size_t size, Raster* out);

// A P6 file whose first row is the picture's top row on screen, the last of `picture`.
std::vector<std::uint8_t> EncodePpm(const RasterView& picture);

}  // namespace fif::fiftool
