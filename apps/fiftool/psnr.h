#pragma once
// How far two pictures are apart over their common area. The pictures are aligned at
// row 0 and column 0 of the tools' row order, that is at the bottom-left corner on
// screen: the encoder keeps the first stored rows and the left columns when it crops,
// so a decoded picture lines up with its original there.
#include <cstdint>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

struct Comparison {
  std::uint32_t width = 0;  // of the common area
  std::uint32_t height = 0;
  std::uint64_t samples = 0;  // 3 per pixel: red, green and blue pooled
  std::uint64_t squaredError = 0;
  unsigned maxDifference = 0;

  double MeanSquaredError() const;
  // 10 log10(255^2 / MSE) in dB; infinity for identical pictures.
  double Psnr() const;
};

Comparison ComparePictures(const Raster& a, const Raster& b);

}  // namespace fif::fiftool
