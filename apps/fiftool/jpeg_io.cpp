#include "apps/fiftool/jpeg_io.h"

// jpeglib.h needs the size types declared first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <vector>

namespace fif::fiftool {
namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps
// back to ReadJpeg. Only plain data lives between setjmp and longjmp.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void Fatal(j_common_ptr info) {
  auto* jump = reinterpret_cast<ErrorJump*>(info->err);
  (*info->err->format_message)(info, jump->message);
  std::longjmp(jump->back, 1);
}

void Quiet(j_common_ptr, int) {}

struct Decompress {
  jpeg_decompress_struct info;
  ~Decompress() { jpeg_destroy_decompress(&info); }
};

}  // namespace

const char* ReadJpeg(std::FILE* file, Raster* out, std::string* detail,
                     const PictureLimits& limits) {
  ErrorJump jump;
  Decompress d;
  std::memset(&d.info, 0, sizeof d.info);
  d.info.err = jpeg_std_error(&jump.manager);
  jump.manager.error_exit = Fatal;
  jump.manager.emit_message = Quiet;
  jump.message[0] = '\0';
  // Everything with a destructor is made before the jump point, so the jump skips none.
  std::vector<JSAMPLE> row;
  const char* volatile fault = "not a readable JPEG file";
  if (setjmp(jump.back) != 0) {
    *detail = jump.message;
    return fault;
  }
  jpeg_create_decompress(&d.info);
  jpeg_stdio_src(&d.info, file);
  jpeg_read_header(&d.info, TRUE);
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK)
    return "CMYK JPEG pictures are not supported";
  if (!limits.Allow(d.info.image_width, d.info.image_height)) return limits.tooLarge;
  d.info.out_color_space = JCS_RGB;
  fault = "JPEG data damaged";
  jpeg_start_decompress(&d.info);
  const std::uint32_t width = d.info.output_width;
  const std::uint32_t height = d.info.output_height;
  out->width = width;
  out->height = height;
  out->bgr.assign(std::size_t{3} * width * height, 0);
  row.resize(std::size_t{3} * width);
  JSAMPROW rows[1] = {row.data()};
  while (d.info.output_scanline < height) {
    // The top row first; the raster holds the bottom row first.
    const std::uint32_t y = height - 1 - d.info.output_scanline;
    jpeg_read_scanlines(&d.info, rows, 1);
    std::uint8_t* to = out->bgr.data() + std::size_t{3} * width * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      to[3 * x] = row[3 * x + 2];
      to[3 * x + 1] = row[3 * x + 1];
      to[3 * x + 2] = row[3 * x];
    }
  }
  jpeg_finish_decompress(&d.info);
  return nullptr;
}

}  // namespace fif::fiftool
