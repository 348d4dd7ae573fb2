#include "apps/fiftool/png_io.h"

#include <png.h>

#include <cstring>

namespace tools {
namespace {

png_image EmptyImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

// The rest of a read whose header is in `image`: the size checked, then the rows.
const char* FinishPng(png_image& image, Raster* out, std::string* detail,
                      const PictureLimits& limits) {
  if (!limits.Allow(image.width, image.height)) {
    png_image_free(&image);
    return limits.tooLarge;
  }
  image.format = PNG_FORMAT_BGR;
  out->width = image.width;
  out->height = image.height;
  out->bgr.assign(std::size_t{3} * image.width * image.height, 0);
  // A negative stride stores the bottom row first, the order of a bottom-up bitmap.
  const auto stride = -static_cast<png_int_32>(3 * image.width);
  if (!png_image_finish_read(&image, nullptr, out->bgr.data(), stride, nullptr)) {
    *detail = image.message;
    return "PNG data damaged";
  }
  return nullptr;
}

}  // namespace

const char* ParsePng(const std::uint8_t* bytes, std::size_t size, Raster* out, std::string* detail,
                     const PictureLimits& limits) {
  png_image image = EmptyImage();
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    *detail = image.message;
    return "not a readable PNG file";
  }
  return FinishPng(image, out, detail, limits);
}

const char* ReadPng(std::FILE* file, Raster* out, std::string* detail,
                    const PictureLimits& limits) {
  png_image image = EmptyImage();
  if (!png_image_begin_read_from_stdio(&image, file)) {
    *detail = image.message;
    return "not a readable PNG file";
  }
  return FinishPng(image, out, detail, limits);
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

}  // namespace tools
