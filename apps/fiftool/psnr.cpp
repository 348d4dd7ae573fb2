/*
 * Sums squared sample differences over the area two pictures share, then derives the mean and the
 * PSNR from that sum. The sum stays in integers, so it is exact and equal pictures give exactly
 * zero.
 */
#include "apps/fiftool/psnr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace fif::fiftool {

double Comparison::MeanSquaredError() const {
  return samples == 0 ? 0.0 : static_cast<double>(squaredError) / static_cast<double>(samples);
}

double Comparison::Psnr() const {
  const double mse = MeanSquaredError();
  // Avoids dividing by zero; an empty common area, with no samples, ends here too.
  if (mse == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

Comparison ComparePictures(const Raster& a, const Raster& b) {
  Comparison c;
  c.width = std::min(a.width, b.width);
  c.height = std::min(a.height, b.height);
  c.samples = std::uint64_t{3} * c.width * c.height;
  for (std::uint32_t y = 0; y < c.height; ++y) {
    // Row steps by each picture's own width, so the widths may differ.
    const std::uint8_t* pa = a.Row(y);
    const std::uint8_t* pb = b.Row(y);
    for (std::uint32_t i = 0; i < 3 * c.width; ++i) {
      const int d = std::abs(static_cast<int>(pa[i]) - pb[i]);
      c.squaredError += static_cast<std::uint64_t>(d * d);
      c.maxDifference = std::max(c.maxDifference, static_cast<unsigned>(d));
    }
  }
  return c;
}

}  // namespace fif::fiftool
