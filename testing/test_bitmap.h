#pragma once
// Builds small bitmap files for tests: a 54-byte header and bottom-up 24-bit rows.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fif::testing
