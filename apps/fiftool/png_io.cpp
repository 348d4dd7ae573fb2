#include "apps/fiftool/png_io.h"

#include <png.h>

#include <cstring>
#include <string>
#include <utility>

#include "apps/fiftool/arriving_rows.h"

namespace fif::fiftool {
namespace {

png_image EmptyImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

// Deflate codes at most 1032 bytes in one (a 258-byte match in two bits); a little is
// added for the zlib and chunk framing.
constexpr std::uint64_t kMostDeflateRatio = 1032;

// Whether `size` bytes of file can hold the picture: its rows take at least as many
// bits a pixel as its kind allows (a palette or a grey picture may have 1, a 16-bit one
// 16 a sample; a transparency chunk adds no sample), and deflate shrinks them by 1032
// at best. A header that claims more is refused before its rows are allocated.
bool CanHold(const png_image& image, std::uint64_t size) {
  const bool deep = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  std::uint64_t bits = 1;
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0)
    bits = (image.format & PNG_FORMAT_FLAG_COLOR) != 0 ? (deep ? 48 : 24) : (deep ? 16 : 1);
  const std::uint64_t rows = std::uint64_t{image.height} * ((image.width * bits + 7) / 8);
  return rows <= kMostDeflateRatio * (size + 1024);
}

// The rest of a read whose header is in `image`: the size checked, then the rows.
// `size` is what the file holds from its start (-1 where not known: a pipe).
const char* FinishPng(png_image& image, std::int64_t size, Raster* out, std::string* detail,
                      const PictureLimits& limits, bool* hadAlpha) {
  if (!limits.Allow(image.width, image.height)) {
    png_image_free(&image);
    return limits.tooLarge;
  }
  if (size >= 0 && !CanHold(image, static_cast<std::uint64_t>(size))) {
    png_image_free(&image);
    *detail = "the file is too short for a " + std::to_string(image.width) + "x" +
              std::to_string(image.height) + " picture";
    return "PNG data damaged";
  }
  // With alpha the colour samples are read as stored (8-bit output is not premultiplied)
  // and the alpha samples left out, rather than composited on some background.
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  if (hadAlpha != nullptr) *hadAlpha = alpha;
  const std::size_t channels = alpha ? 4 : 3;
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  // A 16-bit file without gAMA or sRGB is taken as sRGB, as picture tools take it, and
  // reduced to 8 bits; libpng would otherwise assume linear samples and brighten them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  out->width = image.width;
  out->height = image.height;
  std::vector<std::uint8_t> read(channels * image.width * image.height, 0);
  // A negative stride stores the bottom row first, the order of a bottom-up bitmap.
  const auto stride = -static_cast<png_int_32>(channels * image.width);
  if (!png_image_finish_read(&image, nullptr, read.data(), stride, nullptr)) {
    *detail = image.message;
    return "PNG data damaged";
  }
  if (!alpha) {
    out->bgr = std::move(read);
    return nullptr;
  }
  out->bgr.resize(std::size_t{3} * image.width * image.height);
  for (std::size_t k = 0, n = std::size_t{image.width} * image.height; k < n; ++k)
    for (std::size_t c = 0; c < 3; ++c) out->bgr[3 * k + c] = read[4 * k + c];
  return nullptr;
}

}  // namespace

const char* ParsePng(const std::uint8_t* bytes, std::size_t size, Raster* out, std::string* detail,
                     const PictureLimits& limits, bool* hadAlpha) {
  png_image image = EmptyImage();
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    *detail = image.message;
    return "not a readable PNG file";
  }
  return FinishPng(image, static_cast<std::int64_t>(size), out, detail, limits, hadAlpha);
}

const char* ReadPng(std::FILE* file, Raster* out, std::string* detail, const PictureLimits& limits,
                    bool* hadAlpha) {
  const std::int64_t size = BytesLeft(file);
  png_image image = EmptyImage();
  if (!png_image_begin_read_from_stdio(&image, file)) {
    *detail = image.message;
    return "not a readable PNG file";
  }
  return FinishPng(image, size, out, detail, limits, hadAlpha);
}

bool EncodePng(const RasterView& picture, std::vector<std::uint8_t>* out, std::string* error) {
  if (picture.width == 0 || picture.height == 0) {
    *error = "PNG cannot hold an empty picture";
    return false;
  }
  png_image image = EmptyImage();
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_BGR;
  const auto stride = -static_cast<png_int_32>(picture.stride);
  png_alloc_size_t bytes = 0;
  if (!png_image_write_get_memory_size(image, bytes, 0, picture.rows, stride, nullptr)) {
    *error = image.message;
    return false;
  }
  out->resize(bytes);
  if (!png_image_write_to_memory(&image, out->data(), &bytes, 0, picture.rows, stride, nullptr)) {
    *error = image.message;
    return false;
  }
  out->resize(bytes);
  return true;
}

}  // namespace fif::fiftool
