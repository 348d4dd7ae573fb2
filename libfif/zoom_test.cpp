// The C API's decoding at a scale gives the decoder library's pixels, and refuses a
// picture too large at the scale.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "fif/fif.h"
#include "testing/decoded.h"
#include "testing/stream_builder.h"
#include "testing/test_files.h"

namespace fif {
namespace {

std::vector<std::uint8_t> Case(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/conformance/case%02d.fif", n);
  const char* root = std::getenv("FIF_TESTDATA");
  return testing::ReadBytes(std::string(root != nullptr ? root : "testdata") + name);
}

TEST(ApiZoom, ScaledPicturesAreTheDecodersOwn) {
  for (int n = 1; n <= 15; ++n) {
    const std::vector<std::uint8_t> file = Case(n);
    for (unsigned scale : {1u, 2u, 4u}) {
      DecodeOptions library;
      library.scale = scale;
      const fif::testing::Decoded want = fif::testing::DecodeWith(file, library);
      ASSERT_EQ(want.status, DecodeStatus::Ok);

      fif_decode_options options;
      fif_decode_options_init(&options);
      options.scale = scale;
      fif_image image;
      fif_image_init(&image);
      image.format = FIF_BGR8;
      image.orientation = FIF_BOTTOM_UP;
      image.stride = 3u * want.width + want.rowFill;
      ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, nullptr), FIF_OK);
      EXPECT_EQ(image.width, want.width);
      EXPECT_EQ(image.height, want.height);
      const std::vector<std::uint8_t> got(image.pixels, image.pixels + image.capacity);
      fif_free(image.pixels);
      ASSERT_EQ(got.size(), want.pixels.size() - want.rowFill) << n << " x" << scale;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (i % image.stride < 3u * want.width) {
          ASSERT_EQ(got[i], want.pixels[i]) << n << " x" << scale << " byte " << i;
        }
      }
    }
  }
}

// smooth_edges gives the decoder's smoothed picture; a caller built before the field was
// added (a struct of the first version's size) gets the plain one.
TEST(ApiZoom, SmoothEdgesAndTheFirstVersionsOptions) {
  const std::vector<std::uint8_t> file = Case(1);
  DecodeOptions library;
  library.scale = 2;
  const fif::testing::Decoded plain = fif::testing::DecodeWith(file, library);
  library.smoothEdges = true;
  const fif::testing::Decoded smooth = fif::testing::DecodeWith(file, library);
  ASSERT_NE(plain.pixels, smooth.pixels);
  for (const bool asked : {false, true}) {
    for (const bool firstVersion : {false, true}) {
      fif_decode_options options;
      fif_decode_options_init(&options);
      options.scale = 2;
      options.smooth_edges = asked ? 1 : 0;
      if (firstVersion) options.size = offsetof(fif_decode_options, smooth_edges);
      fif_image image;
      fif_image_init(&image);
      image.format = FIF_BGR8;
      image.orientation = FIF_BOTTOM_UP;
      ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, nullptr), FIF_OK);
      const std::vector<std::uint8_t> got(image.pixels, image.pixels + image.capacity);
      fif_free(image.pixels);
      EXPECT_EQ(got, (asked && !firstVersion ? smooth : plain).pixels)
          << "asked " << asked << ", first version " << firstVersion;
    }
  }
}

TEST(ApiZoom, TooLargeAtTheScaleIsRefused) {
  fif::testing::StreamBuilder big(2048, 2048, 128, 16);
  for (int i = 0; i < 3 * 256; ++i) big.Flat(9);
  const std::vector<std::uint8_t> file = big.File();
  fif_decode_options options;
  fif_decode_options_init(&options);
  options.scale = 5;
  fif_image image;
  fif_image_init(&image);
  fif_fault fault;
  fault.size = sizeof fault;
  EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, &fault), FIF_TOO_LARGE);
  EXPECT_NE(std::string(fault.what).find("2^26"), std::string::npos) << fault.what;
  EXPECT_EQ(image.pixels, nullptr);
  options.scale = 17;
  EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, nullptr),
            FIF_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace fif
