#include "apps/fiftool/ppm_io.h"

#include <cctype>
#include <string>

#include "apps/fiftool/arriving_rows.h"

namespace fif::fiftool {
namespace {

// The header's numbers: whitespace and comments between them, one whitespace byte after
// the last before the samples.
class HeaderReader {
 public:
  explicit HeaderReader(std::FILE* file) : file_(file) {}

  bool Next(std::uint64_t* value) {
    int c = std::getc(file_);
    while (c == '#' || (c != EOF && std::isspace(c) != 0)) {
      if (c == '#')
        while (c != EOF && c != '\n') c = std::getc(file_);
      c = std::getc(file_);
    }
    if (c == EOF || std::isdigit(c) == 0) return false;
    *value = 0;
    for (; c != EOF && std::isdigit(c) != 0; c = std::getc(file_)) {
      *value = *value * 10 + static_cast<unsigned>(c - '0');
      if (*value > 0xFFFFFFFFu) return false;
    }
    // The byte after the number is the single whitespace that ends it.
    return c != EOF && std::isspace(c) != 0;
  }

 private:
  std::FILE* file_;
};

}  // namespace

const char* ReadPnm(std::FILE* file, Raster* out, const PictureLimits& limits) {
  const int p = std::getc(file);
  const int kind = std::getc(file);
  if (p != 'P' || (kind != '6' && kind != '5')) return "not a binary PPM or PGM file";
  const std::uint64_t channels = kind == '6' ? 3 : 1;
  HeaderReader h(file);
  std::uint64_t width = 0, height = 0, maxval = 0;
  if (!h.Next(&width) || !h.Next(&height) || !h.Next(&maxval)) return "PPM header damaged";
  if (maxval != 255) return "PPM samples other than 8-bit (maxval 255) are not supported";
  if (!limits.Allow(width, height)) return limits.tooLarge;
  // A regular file shorter than its samples is refused before anything of their size
  // is made; a pipe's picture grows as its rows arrive.
  const std::int64_t left = BytesLeft(file);
  if (left >= 0 && static_cast<std::uint64_t>(left) < channels * width * height)
    return "PPM pixel data cut short";
  ArrivingRows rows(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    left >= 0);
  // The samples, top row first, are one run of pixels: read in bounded pieces.
  constexpr std::uint64_t kPiece = 1 << 16;
  std::vector<std::uint8_t> piece(channels * kPiece);
  for (std::uint64_t pending = width * height; pending > 0;) {
    const std::uint64_t pixels = pending < kPiece ? pending : kPiece;
    if (std::fread(piece.data(), 1, channels * pixels, file) != channels * pixels)
      return "PPM pixel data cut short";
    std::uint8_t* to = rows.More(3 * pixels);
    for (std::uint64_t x = 0; x < pixels; ++x) {
      const std::uint8_t* s = piece.data() + channels * x;
      to[3 * x] = s[channels == 3 ? 2 : 0];
      to[3 * x + 1] = s[channels == 3 ? 1 : 0];
      to[3 * x + 2] = s[0];
    }
    pending -= pixels;
  }
  rows.Finish();
  return nullptr;
}

const char* ParsePnm(const std::uint8_t* bytes, std::size_t size, Raster* out) {
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes), size, "rb");
  if (file == nullptr) return "out of memory";
  const char* fault = ReadPnm(file, out);
  std::fclose(file);
  return fault;
}

std::vector<std::uint8_t> EncodePpm(const RasterView& picture) {
  const std::string header =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.reserve(header.size() + std::size_t{3} * picture.width * picture.height);
  for (std::uint32_t k = picture.height; k-- > 0;) {
    const std::uint8_t* row = picture.rows + picture.stride * k;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      out.push_back(row[3 * x + 2]);
      out.push_back(row[3 * x + 1]);
      out.push_back(row[3 * x]);
    }
  }
  return out;
}

}  // namespace fif::fiftool
