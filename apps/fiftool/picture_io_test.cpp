// BMP and PNG writing and reading for the tools: pictures come back as written, in the
// same visual orientation, and damaged or unsupported files are refused.
#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/png_io.h"

namespace fif {

namespace {

using fiftool::Raster;

Raster RandomRaster(std::uint32_t width, std::uint32_t height, unsigned seed) {
  std::mt19937 rng(seed);
  Raster r;
  r.width = width;
  r.height = height;
  r.bgr.resize(3u * width * height);
  for (auto& v : r.bgr) v = static_cast<std::uint8_t>(rng());
  return r;
}

TEST(PictureIo, BmpAndPngRoundTripEveryRowPadding) {
  for (std::uint32_t width = 1; width <= 6; ++width) {
    const Raster original = RandomRaster(width, 3, width);
    const std::vector<std::uint8_t> bmp = fiftool::EncodeBmp(fiftool::ViewOf(original));
    EXPECT_EQ(bmp.size(), 54 + 3 * ((3 * width + 3) / 4 * 4));
    Raster back;
    ASSERT_EQ(fiftool::ParseBmp(bmp.data(), bmp.size(), &back), nullptr);
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.bgr, original.bgr);

    std::vector<std::uint8_t> png;
    std::string error;
    ASSERT_TRUE(fiftool::EncodePng(fiftool::ViewOf(original), &png, &error)) << error;
    Raster fromPng;
    ASSERT_EQ(fiftool::ParsePng(png.data(), png.size(), &fromPng, &error), nullptr) << error;
    EXPECT_EQ(fromPng.height, 3u);
    EXPECT_EQ(fromPng.bgr, original.bgr);
  }
}

// A bitmap row 0 is the bottom row on screen; a PNG's first row is the top one.
TEST(PictureIo, PngStoresTheTopRowFirst) {
  Raster r = RandomRaster(2, 2, 1);
  std::fill(r.bgr.begin(), r.bgr.begin() + 6, 0);  // bottom row black
  std::fill(r.bgr.begin() + 6, r.bgr.end(), 255);  // top row white
  std::vector<std::uint8_t> png;
  std::string error;
  ASSERT_TRUE(fiftool::EncodePng(fiftool::ViewOf(r), &png, &error));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGB;
  std::uint8_t topDown[12];
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, topDown, 6, nullptr));
  EXPECT_EQ(topDown[0], 255);
  EXPECT_EQ(topDown[11], 0);
}

TEST(PictureIo, TopDownBmpIsReadInScreenOrder) {
  const Raster original = RandomRaster(3, 4, 5);
  std::vector<std::uint8_t> bmp = fiftool::EncodeBmp(fiftool::ViewOf(original));
  // Negate the height and store the rows the other way round.
  const std::uint32_t minusFour = static_cast<std::uint32_t>(-4);
  for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<std::uint8_t>(minusFour >> (8 * i));
  std::vector<std::uint8_t> flipped(bmp.begin(), bmp.begin() + 54);
  for (int row = 3; row >= 0; --row)
    flipped.insert(flipped.end(), bmp.begin() + 54 + 12 * row, bmp.begin() + 54 + 12 * (row + 1));
  Raster back;
  ASSERT_EQ(fiftool::ParseBmp(flipped.data(), flipped.size(), &back), nullptr);
  EXPECT_EQ(back.bgr, original.bgr);
}

TEST(PictureIo, DamagedOrUnsupportedFilesAreRefused) {
  const std::vector<std::uint8_t> good = fiftool::EncodeBmp(fiftool::ViewOf(RandomRaster(5, 5, 3)));
  struct Case {
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    std::size_t keep;  // bytes kept; 0: all
  } cases[] = {
      {0, {'B', 'N'}, 0},                 // not a bitmap
      {28, {8, 0}, 0},                    // 8 bits per pixel
      {30, {1, 0, 0, 0}, 0},              // compressed
      {14, {12, 0, 0, 0}, 0},             // old core header
      {18, {0xFF, 0xFF, 0xFF, 0xFF}, 0},  // width -1
      {18, {0xFF, 0xFF, 0, 0}, 0},        // 65535 wide: pixel data cut short
      {0, {'B', 'M'}, good.size() - 2},   // last row cut
      {0, {'B', 'M'}, 40},                // header cut
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<long>(c.at));
    if (c.keep != 0) file.resize(c.keep);
    Raster r;
    EXPECT_NE(fiftool::ParseBmp(file.data(), file.size(), &r), nullptr) << c.at;
  }
  Raster r;
  std::string detail;
  EXPECT_NE(fiftool::ParsePng(good.data(), good.size(), &r, &detail), nullptr);
  std::vector<std::uint8_t> png;
  EXPECT_FALSE(fiftool::EncodePng(fiftool::RasterView{0, 4, nullptr, 0}, &png, &detail));
}

}  // namespace

}  // namespace fif
