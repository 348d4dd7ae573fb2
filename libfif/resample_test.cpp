#include "libfif/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace fif {

namespace {

struct Raster {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgr;
};

Raster Picture(std::uint32_t width, std::uint32_t height,
               std::uint8_t (*at)(unsigned x, unsigned y)) {
  Raster r;
  r.width = width;
  r.height = height;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) r.bgr.push_back(at(x, y));
  return r;
}

std::vector<std::uint8_t> Resized(const Raster& r, std::uint32_t width, std::uint32_t height) {
  return api::Resample({r.width, r.height, r.bgr.data(), 3u * std::size_t{r.width}}, width, height);
}

TEST(Resample, SameSizeIsTheSamePictureAndAConstantStaysConstant) {
  const Raster noise = Picture(37, 23, [](unsigned x, unsigned y) {
    return static_cast<std::uint8_t>((x * 7919u + y * 104729u) % 251u);
  });
  EXPECT_EQ(Resized(noise, 37, 23), noise.bgr);

  const Raster grey = Picture(50, 40, [](unsigned, unsigned) -> std::uint8_t { return 77; });
  for (auto [w, h] : {std::pair{17u, 13u}, {49u, 40u}, {1u, 1u}, {120u, 7u}}) {
    const std::vector<std::uint8_t> out = Resized(grey, w, h);
    ASSERT_EQ(out.size(), 3u * w * h);
    for (std::uint8_t v : out) ASSERT_EQ(v, 77) << w << "x" << h;
  }
}

// Reduced to half, columns of 0 and 255 in turn average out: the filter is widened to
// the reduction and does not pick every second column.
TEST(Resample, ReductionAveragesDetailAway) {
  const Raster stripes =
      Picture(64, 8, [](unsigned x, unsigned) -> std::uint8_t { return x % 2 == 0 ? 0 : 255; });
  const std::vector<std::uint8_t> half = Resized(stripes, 32, 8);
  for (std::size_t i = 0; i < half.size(); ++i) {
    if (i % 96 < 9 || i % 96 >= 87) continue;  // three pixels at each side see the edge
    ASSERT_NEAR(half[i], 127.5, 1.0) << i;
  }
}

}  // namespace

}  // namespace fif
