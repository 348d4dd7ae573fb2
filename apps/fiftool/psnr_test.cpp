#include "apps/fiftool/psnr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fif {

namespace {

fiftool::Raster Filled(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  fiftool::Raster r;
  r.width = width;
  r.height = height;
  r.bgr.assign(3u * width * height, value);
  return r;
}

TEST(Psnr, HandComputedValues) {
  // 10 x 10 pixels, 300 samples; three differ by 255: MSE = 3 x 65025 / 300 = 255^2 / 100.
  const fiftool::Raster a = Filled(10, 10, 0);
  fiftool::Raster b = a;
  b.bgr[0] = b.bgr[100] = b.bgr[299] = 255;
  const fiftool::Comparison c = ComparePictures(a, b);
  EXPECT_EQ(c.samples, 300u);
  EXPECT_EQ(c.maxDifference, 255u);
  EXPECT_NEAR(c.Psnr(), 20.0, 1e-12);

  // Every sample off by one: MSE 1, PSNR 20 log10(255) = 48.1308 dB.
  const fiftool::Comparison one = ComparePictures(Filled(4, 3, 10), Filled(4, 3, 11));
  EXPECT_EQ(one.MeanSquaredError(), 1.0);
  EXPECT_NEAR(one.Psnr(), 48.1308036, 1e-6);
  EXPECT_EQ(one.maxDifference, 1u);

  EXPECT_TRUE(std::isinf(ComparePictures(a, a).Psnr()));
}

// The common area starts at row 0, column 0: the bottom-left corner, where the
// encoder's crop keeps the picture.
TEST(Psnr, CommonAreaFromTheBottomLeft) {
  fiftool::Raster big = Filled(5, 4, 0);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 5; ++x)
      if (x >= 3 || y >= 2) big.bgr[3 * (y * 5 + x)] = 200;  // outside the 3 x 2 corner
  const fiftool::Comparison c = ComparePictures(big, Filled(3, 2, 0));
  EXPECT_EQ(c.width, 3u);
  EXPECT_EQ(c.height, 2u);
  EXPECT_EQ(c.maxDifference, 0u);
}

}  // namespace

}  // namespace fif
