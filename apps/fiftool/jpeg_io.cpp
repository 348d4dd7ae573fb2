#include "apps/fiftool/jpeg_io.h"

// jpeglib.h needs the size types declared first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <vector>

#include "apps/fiftool/arriving_rows.h"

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

// Warnings are not shown, but data that ends before the picture does is refused:
// libjpeg would go on with rows of its own making, as many as the header claims.
void Warning(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) Fatal(info);
}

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
  jump.manager.emit_message = Warning;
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
  // The raster grows with the scanlines; from a regular file its room is made at once
  // (address space only: pages are touched as rows are written, and a file whose data
  // ends early is refused at that row). A progressive file has been read whole by now.
  ArrivingRows picture(out, width, height, BytesLeft(file) >= 0);
  row.resize(std::size_t{3} * width);
  JSAMPROW rows[1] = {row.data()};
  while (d.info.output_scanline < height) {
    jpeg_read_scanlines(&d.info, rows, 1);
    std::uint8_t* to = picture.More(std::size_t{3} * width);
    for (std::uint32_t x = 0; x < width; ++x) {
      to[3 * x] = row[3 * x + 2];
      to[3 * x + 1] = row[3 * x + 1];
      to[3 * x + 2] = row[3 * x];
    }
  }
  jpeg_finish_decompress(&d.info);
  picture.Finish();
  return nullptr;
}

}  // namespace fif::fiftool
