#pragma once
// Builds small bitmap files for tests: a 54-byte header and bottom-up 24-bit rows.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_files.h"

namespace fif::testing {

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// `bgr(x, y)` gives the pixel of stored row y, column x as 0xRRGGBB.
template <typename F>
std::vector<std::uint8_t> Bitmap(std::uint32_t width, std::uint32_t height, F rgb,
                                 std::uint32_t gap = 0) {
  const std::uint32_t pad = width % 4;
  const std::uint32_t stride = 3 * width + pad;
  std::vector<std::uint8_t> b(54 + gap + static_cast<std::size_t>(stride) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54 + gap);
  Put32(b, 14, 40);
  Put32(b, 18, width);
  Put32(b, 22, height);
  b[26] = 1;
  b[28] = 24;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t c = rgb(x, y);
      std::uint8_t* p = &b[54 + gap + y * stride + 3 * x];
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return b;
}

// A folder of this test process's own, so that parallel test runs never share files.
inline const std::string& TestDir() {
  static const std::string dir = [] {
    std::string d = ::testing::TempDir() + "fif-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = TestDir() + name;
  WriteBytes(path, bytes);
  return path;
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  return ReadBytes(path);
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// A 24-bit uncompressed bitmap's pixels, blue, green, red, rows in stored order (bottom
// row first) without their fill.
struct BitmapPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgr;

  const std::uint8_t* Row(std::uint32_t y) const { return bgr.data() + std::size_t{3} * width * y; }
};

// Reads a bottom-up 24-bit bitmap as Bitmap() writes it; false for anything else.
inline bool ReadBitmap(const std::vector<std::uint8_t>& b, BitmapPixels* out) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || Get32(b, 30) != 0) return false;
  const std::uint32_t width = Get32(b, 18);
  const std::uint32_t height = Get32(b, 22);
  if (width > 0xFFFF || height > 0xFFFF) return false;
  const std::size_t offset = Get32(b, 10);
  const std::size_t stride = 3 * std::size_t{width} + width % 4;
  if (offset > b.size() || (b.size() - offset) / (stride > 0 ? stride : 1) < height) return false;
  out->width = width;
  out->height = height;
  out->bgr.clear();
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto row = b.begin() + static_cast<long>(offset + stride * y);
    out->bgr.insert(out->bgr.end(), row, row + static_cast<long>(3 * std::size_t{width}));
  }
  return true;
}

}  // namespace fif::testing
