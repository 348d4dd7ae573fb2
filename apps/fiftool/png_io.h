#pragma once
// 8-bit RGB PNG through libpng's simplified interface.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// Any PNG (grey, palette, 16-bit), turned into 8-bit RGB by libpng; an alpha channel is
// left out (`*hadAlpha` says so). Returns nullptr on success, else what is wrong
// (libpng's own words where it has them).
const char* ParsePng(const std::uint8_t* bytes, std::size_t size, Raster* out, std::string* detail,
                     const PictureLimits& limits = {}, bool* hadAlpha = nullptr);
// The same from an open file, read as far as the picture goes. The size in its header
// (IHDR) is held to `limits` before any row is decoded or any pixel allocated.
const char* ReadPng(std::FILE* file, Raster* out, std::string* detail, const PictureLimits& limits,
                    bool* hadAlpha = nullptr);

// An 8-bit RGB PNG whose top row is the picture's top row on screen, that is the last
// row of `picture`. PNG cannot hold a picture without pixels: false for those.
bool EncodePng(const RasterView& picture, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace fif::fiftool
