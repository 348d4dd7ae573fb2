// The C API's decoding at a scale gives the decoder library's pixels, and refuses a
// picture too large at the scale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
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
  std::snprintf(name, sizeof name, "case%02d.fif", n);
  return testing::ReadBytes(testing::Conformance(name));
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
      // The library's row fill goes into the stride, so byte i lies at the same row and column in
      // both pictures and they compare index by index.
      image.stride = 3u * want.width + want.rowFill;
      ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, nullptr), FIF_OK);
      EXPECT_EQ(image.width, want.width);
      EXPECT_EQ(image.height, want.height);
      // The bytes are copied and the buffer freed before the checks below, because a failing
      // ASSERT returns from the test at once and would skip a later free.
      const std::vector<std::uint8_t> got(image.pixels, image.pixels + image.capacity);
      fif_free(image.pixels);
      // The API's buffer ends with the last row's pixels and no fill after them, so it is one
      // rowFill shorter than the library's picture.
      ASSERT_EQ(got.size(), want.pixels.size() - want.rowFill) << n << " x" << scale;
      for (std::size_t i = 0; i < got.size(); ++i) {
        // Fill bytes are left out of the comparison: with 15 pixel bytes and a stride of 16, i =
        // 15 and i = 31 are skipped.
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
  // If the two pictures were equal, the comparisons below could not tell which one the API gave.
  ASSERT_NE(plain.pixels, smooth.pixels);
  for (const bool asked : {false, true}) {
    for (const bool firstVersion : {false, true}) {
      fif_decode_options options;
      fif_decode_options_init(&options);
      options.scale = 2;
      options.smooth_edges = asked ? 1 : 0;
      // The size now ends just before smooth_edges, so a 1 stored there must be ignored although
      // the memory holds it.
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

// The limit of 2^26 = 67108864 samples falls between two scales here: 4 gives 8192 x 8192, exactly
// the limit, and 5 gives 10240 x 10240 = 104857600, beyond it.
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
  EXPECT_STREQ(fault.what,
               "scale 5 would give a 10240x10240 picture: picture at this scale larger than "
               "2^26 samples per plane");
  EXPECT_EQ(image.pixels, nullptr);
  // A chosen size that needs that scale is refused alike.
  options.scale = 1;
  // 9000 / 2048 is about 4.4, so the next whole scale is 5, and the fault names that scale's
  // picture, not the width asked for.
  options.width = 9000;
  EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, &fault), FIF_TOO_LARGE);
  EXPECT_STREQ(fault.what,
               "scale 5 would give a 10240x10240 picture: picture at this scale larger than "
               "2^26 samples per plane");
  // The width goes back to 0 because a chosen size together with a scale other than 1 is itself
  // FIF_INVALID_ARGUMENT, which would hide the refusal of the scale.
  options.width = 0;
  options.scale = 5;
  options.scale = 17;
  EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &image, nullptr),
            FIF_INVALID_ARGUMENT);
}

// Frees the image's pixels when the scope ends, also when a failed ASSERT leaves the test early.
// It must not be copied, as two owners would free one buffer.
struct Owned {
  fif_image image;
  explicit Owned(fif_pixel_format format = FIF_BGR8, fif_orientation at = FIF_BOTTOM_UP) {
    fif_image_init(&image);
    image.format = format;
    image.orientation = at;
  }
  ~Owned() { fif_free(image.pixels); }
  // Reads stride * height bytes, so it suits rows without fill, where the last row is as long as
  // the stride.
  std::vector<std::uint8_t> Pixels() const {
    return {image.pixels, image.pixels + image.stride * image.height};
  }
};

fif_decode_options Sized(std::uint32_t width, std::uint32_t height) {
  fif_decode_options options;
  fif_decode_options_init(&options);
  options.width = width;
  options.height = height;
  return options;
}

// A chosen width or height: the other follows the proportions, a size of a whole scale
// is that scale's picture untouched, any other is reduced from the next whole scale;
// every layout, the caller's buffer and the file path give the same picture.
TEST(ApiZoom, ChosenSizes) {
  const std::vector<std::uint8_t> file = Case(1);  // 64 x 48
  fif_decode_options two;
  fif_decode_options_init(&two);
  two.scale = 2;
  Owned doubled;
  ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &two, &doubled.image, nullptr), FIF_OK);
  // 128 is twice the coded 64, so the height follows as 2 * 48 = 96 and the bytes must equal those
  // of scale 2.
  const fif_decode_options whole = Sized(128, 0);
  Owned exact;
  ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &whole, &exact.image, nullptr), FIF_OK);
  EXPECT_EQ(exact.image.height, 96u);
  EXPECT_EQ(exact.Pixels(), doubled.Pixels());

  const std::string path = ::testing::TempDir() + "sized_" + std::to_string(::getpid()) + ".fif";
  testing::WriteBytes(path, file);
  // A side of 0 is derived from the other: 100 * 48 / 64 = 75 and 30 * 64 / 48 = 40. With both
  // given, as in 50 x 200, the proportions are not kept.
  const struct {
    std::uint32_t width, height, wantWidth, wantHeight;
  } sizes[] = {{100, 0, 100, 75}, {0, 30, 40, 30}, {50, 200, 50, 200}, {64, 48, 64, 48}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const fif_decode_options options = Sized(c.width, c.height);
    Owned bgr, rgb(FIF_RGB8, FIF_TOP_DOWN), fromFile;
    ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &options, &bgr.image, nullptr), FIF_OK);
    EXPECT_EQ(bgr.image.width, c.wantWidth);
    EXPECT_EQ(bgr.image.height, c.wantHeight);
    ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &options, &rgb.image, nullptr), FIF_OK);
    ASSERT_EQ(fif_decode_file(path.c_str(), &options, &fromFile.image, nullptr), FIF_OK);
    EXPECT_EQ(fromFile.Pixels(), bgr.Pixels());
    const std::size_t row = 3u * c.wantWidth;
    // The two layouts mirror each other in rows and channels: at a height of 75, row 0 of bgr is
    // row 74 of rgb, and byte k of a pixel matches byte 2 - k.
    for (std::size_t y = 0; y < c.wantHeight; ++y)
      for (std::size_t x = 0; x < row; x += 3)
        for (std::size_t k = 0; k < 3; ++k)
          ASSERT_EQ(rgb.image.pixels[(c.wantHeight - 1 - y) * row + x + k],
                    bgr.image.pixels[y * row + x + 2 - k]);
    // The caller's buffer: too small names the size, a large enough one is filled.
    std::vector<std::uint8_t> mine(row * c.wantHeight - 1);
    // The buffer is one byte short of the picture: 22499 instead of 300 * 75 = 22500 for the first
    // size.
    Owned given;
    given.image.pixels = mine.data();
    given.image.capacity = mine.size();
    EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &given.image, nullptr),
              FIF_BUFFER_TOO_SMALL);
    EXPECT_EQ(given.image.width, c.wantWidth);
    EXPECT_EQ(given.image.height, c.wantHeight);
    // The vector owns these bytes, so the pointer is cleared before Owned's destructor would pass
    // it to fif_free.
    given.image.pixels = nullptr;
  }
  std::remove(path.c_str());
  // The natural size at scale 1 is the plain picture.
  Owned plain, same;
  const fif_decode_options natural = Sized(64, 48);
  ASSERT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &plain.image, nullptr), FIF_OK);
  ASSERT_EQ(fif_decode_memory(file.data(), file.size(), &natural, &same.image, nullptr), FIF_OK);
  EXPECT_EQ(same.Pixels(), plain.Pixels());
}

TEST(ApiZoom, ChosenSizesRefused) {
  const std::vector<std::uint8_t> file = Case(1);  // 64 x 48
  // This struct hides the function Case for the rest of the test, so the file has to be read
  // before it. The first two sizes just pass 16 times the coded size, 1024 x 768: 1025 * 48 / 64 =
  // 768.75 rounds to 769, and 769 * 64 / 48 = 1025.3 to 1025.
  struct Case {
    std::uint32_t width, height;
    unsigned scale;
    fif_status status;
    const char* what;
  } cases[] = {
      {1025, 0, 1, FIF_TOO_LARGE, "1025x769 is more than 16 times the coded 64x48"},
      {0, 769, 1, FIF_TOO_LARGE, "1025x769 is more than 16 times the coded 64x48"},
      {100, 0, 2, FIF_INVALID_ARGUMENT,
       "a scale goes with the natural size only (width and height 0)"},
      {70000, 10, 1, FIF_INVALID_ARGUMENT, "width or height above 65535"},
  };
  for (const Case& c : cases) {
    fif_decode_options options = Sized(c.width, c.height);
    options.scale = c.scale;
    Owned out;
    fif_fault fault;
    fif_fault_init(&fault);
    EXPECT_EQ(fif_decode_memory(file.data(), file.size(), &options, &out.image, &fault), c.status);
    EXPECT_STREQ(fault.what, c.what);
    EXPECT_EQ(out.image.pixels, nullptr);
  }
  // A header the decoder refuses keeps its own fault, a size asked or not.
  std::vector<std::uint8_t> bad = file;
  bad[8] = 3;  // R = 3
  const fif_decode_options options = Sized(100, 0);
  Owned out;
  fif_fault fault;
  fif_fault_init(&fault);
  EXPECT_EQ(fif_decode_memory(bad.data(), bad.size(), &options, &out.image, &fault),
            FIF_BAD_FORMAT);
  EXPECT_NE(std::string(fault.what).find("header values"), std::string::npos) << fault.what;
}

}  // namespace
}  // namespace fif
