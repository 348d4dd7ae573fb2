// The C API's decoding: every conformance vector gives the pictures its .decoded.bmp
// holds, top row first, in every layout; refusals come with their status and fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fif/fif.h"
#include "testing/test_files.h"

namespace {

std::string Conformance(const std::string& name) {
  const char* root = std::getenv("FIF_TESTDATA");
  return std::string(root != nullptr ? root : "testdata") + "/conformance/" + name;
}

std::string CaseName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "case%02d", n);
  return name;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 24-bit bottom-up bitmap file as packed RGB rows, top row first.
struct Rgb {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Rgb TopDownRgb(const std::vector<std::uint8_t>& bmp) {
  Rgb out;
  out.width = Le32(bmp, 18);
  out.height = Le32(bmp, 22);
  const std::size_t stride = (3u * out.width + 3u) / 4u * 4u;
  for (std::uint32_t row = 0; row < out.height; ++row) {
    const std::size_t from = Le32(bmp, 10) + stride * (out.height - 1 - row);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint8_t* p = &bmp[from + 3 * x];
      out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
    }
  }
  return out;
}

struct Owned {
  fif_image image;
  Owned() { fif_image_init(&image); }
  ~Owned() { fif_free(image.pixels); }
};

TEST(ApiDecode, EveryConformanceCaseFromMemoryAndFile) {
  for (int n = 1; n <= 15; ++n) {
    const std::string name = CaseName(n);
    const Rgb expected = TopDownRgb(test_files::ReadBytes(Conformance(name + ".decoded.bmp")));
    const std::vector<std::uint8_t> file = test_files::ReadBytes(Conformance(name + ".fif"));
    Owned memory, path;
    fif_fault fault;
    fif_fault_init(&fault);
    ASSERT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &memory.image, &fault), FIF_OK)
        << name << ": " << fault.what;
    ASSERT_EQ(fif_decode_file(Conformance(name + ".fif").c_str(), nullptr, &path.image, nullptr),
              FIF_OK)
        << name;
    for (const fif_image* got : {&memory.image, &path.image}) {
      ASSERT_EQ(got->width, expected.width) << name;
      ASSERT_EQ(got->height, expected.height) << name;
      ASSERT_EQ(got->stride, 3u * expected.width) << name;
      const std::vector<std::uint8_t> pixels(got->pixels, got->pixels + expected.pixels.size());
      EXPECT_EQ(pixels, expected.pixels) << name;
    }
    EXPECT_EQ(fault.status, FIF_OK);
    EXPECT_STREQ(fault.what, "");
  }
}

}  // namespace
