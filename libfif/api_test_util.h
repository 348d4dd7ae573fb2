/*
 * Turns bitmap files into packed, top-first RGB that can be compared byte for byte with what the C
 * API returns, and gives tests owners for the memory the API hands out. Rgb holds a test's own
 * pixels and lends them through a view, while Bytes and Decoded release theirs through fif_free
 * when they go out of scope. Those two should not be copied, since both copies would free the same
 * pointer.
 */
#pragma once
// Pictures and owned results for the C API's tests.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fif/fif.h"
#include "testing/test_files.h"

namespace api_test {

inline std::string TestData(const std::string& name) {
  return fif::testing::TestData(name).string();
}

inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is widened to unsigned before its shift: as a promoted int, a value of 0x80 or
  // more would not fit after moving 24 bits.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Packed RGB rows, top row first.
struct Rgb {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  fif_image View() const {
    fif_image image;
    fif_image_init(&image);
    image.width = width;
    image.height = height;
    // The view borrows the vector's memory, so this Rgb must outlive it and keep its pixels
    // unresized.
    image.pixels = const_cast<std::uint8_t*>(pixels.data());
    return image;
  }
};

// A 24-bit bottom-up bitmap file's picture.
inline Rgb FromBmp(const std::vector<std::uint8_t>& bmp) {
  Rgb out;
  out.width = Le32(bmp, 18);
  out.height = Le32(bmp, 22);
  // Bitmap rows are padded to four bytes: a width of 5 gives (15 + 3) / 4 * 4 = 16.
  const std::size_t stride = (3u * out.width + 3u) / 4u * 4u;
  for (std::uint32_t row = 0; row < out.height; ++row) {
    // The last stored row is the top one, so row 0 is read from height - 1.
    const std::size_t from = Le32(bmp, 10) + stride * (out.height - 1 - row);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint8_t* p = &bmp[from + 3 * x];
      out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
    }
  }
  return out;
}

struct Bytes {
  void* data = nullptr;
  std::size_t size = 0;
  ~Bytes() { fif_free(data); }
  std::vector<std::uint8_t> Vector() const {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return {p, p + size};
  }
};

struct Decoded {
  fif_image image;
  Decoded() { fif_image_init(&image); }
  ~Decoded() { fif_free(image.pixels); }
  std::vector<std::uint8_t> Packed() const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      // Rows are found by stride and copied without their padding.
      const std::uint8_t* row = image.pixels + y * image.stride;
      out.insert(out.end(), row, row + 3u * image.width);
    }
    return out;
  }
};

inline fif_fault Fault() {
  fif_fault f;
  fif_fault_init(&f);
  return f;
}

}  // namespace api_test
