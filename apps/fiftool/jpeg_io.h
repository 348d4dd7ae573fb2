#pragma once
// JPEG pictures through libjpeg: baseline and progressive, colour or grey, as 8-bit RGB.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// From an open file, read as far as the picture goes; the size in its header is held
// to `limits` before any pixel is allocated. Returns nullptr on success, else what is
// wrong (`detail`: libjpeg's own words).
const char* ReadJpeg(std::FILE* file, Raster* out, std::string* detail,
                     const PictureLimits& limits);

}  // namespace fif::fiftool
