/*
 * Reads 24-bit bitmaps into rasters and writes them back. ParseBmp lets ParseBmpHeader check the
 * headers and fill a BmpLayout, makes sure the pixel bytes are there, and only then has
 * CopyBmpRows unpack them without their padding. The readers report a fault as text and success as
 * nullptr. EncodeBmp goes the other way and puts fixed-size headers before the padded rows.
 */
#include "apps/fiftool/bmp_io.h"

#include <cstring>

#include "format/byte_order.h"

namespace fif::fiftool {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // The lowest byte goes first whatever the machine's own order: 2835 is 0x0B13 and becomes 13 0B
  // 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint64_t PaddedRow(std::uint64_t width) {
  // Integer division rounds up to a multiple of 4: width 37 has 111 bytes of samples, and (111 +
  // 3) / 4 * 4 gives 112.
  return (3 * width + 3) / 4 * 4;
}

}  // namespace

const char* ParseBmpHeader(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits,
                           BmpLayout* layout) {
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "not a BMP file";
  if (size < kFileHeaderSize + kInfoHeaderSize) return "BMP header cut short";
  // Later headers are longer but begin with the same 40 bytes, so a larger size is accepted.
  if (LoadLe32(bytes + 14) < kInfoHeaderSize) return "unsupported BMP header";
  if (LoadLe16(bytes + 28) != 24) return "not a 24-bit BMP";
  if (LoadLe32(bytes + 30) != 0) return "compressed BMP";
  const auto width = static_cast<std::int32_t>(LoadLe32(bytes + 18));
  const auto height = static_cast<std::int32_t>(LoadLe32(bytes + 22));
  if (width < 0 || height == INT32_MIN) return "BMP size out of range";
  const bool topDown = height < 0;
  // The sign of the height tells only the row order; the row count is its magnitude, negated in 64
  // bits.
  const std::uint64_t rows = topDown ? -static_cast<std::int64_t>(height) : height;
  if (!limits.Allow(static_cast<std::uint32_t>(width), rows)) return limits.tooLarge;
  layout->width = static_cast<std::uint32_t>(width);
  layout->rows = static_cast<std::uint32_t>(rows);
  layout->topDown = topDown;
  layout->offset = LoadLe32(bytes + 10);
  layout->rowBytes = 3 * std::uint64_t{layout->width};
  layout->stride = PaddedRow(layout->width);
  return nullptr;
}

void CopyBmpRows(const BmpLayout& layout, const std::uint8_t* pixels, Raster* out) {
  out->width = layout.width;
  out->height = layout.rows;
  out->bgr.assign(layout.rowBytes * layout.rows, 0);
  // A picture without pixels (width 0) has no rows to copy, and no buffer to copy to.
  if (out->bgr.empty()) return;
  for (std::uint64_t y = 0; y < layout.rows; ++y) {
    // A raster has its bottom row first, as a bottom-up file does; a top-down file of 3 rows is
    // taken in the order 2, 1, 0.
    const std::uint64_t stored = layout.topDown ? layout.rows - 1 - y : y;
    // Copying rowBytes and not the stride leaves the padding unread, so the last row's may be
    // absent.
    std::memcpy(out->bgr.data() + layout.rowBytes * y, pixels + layout.stride * stored,
                layout.rowBytes);
  }
}

const char* ParseBmp(const std::uint8_t* bytes, std::size_t size, Raster* out,
                     const PictureLimits& limits) {
  BmpLayout layout;
  if (const char* fault = ParseBmpHeader(bytes, size, limits, &layout)) return fault;
  // The sum is made in 64 bits, so an offset near 2^32 cannot wrap round and pass.
  if (layout.PixelBytes() > 0 && layout.offset + layout.PixelBytes() > size)
    return "BMP pixel data cut short";
  CopyBmpRows(layout, bytes + layout.offset, out);
  return nullptr;
}

std::vector<std::uint8_t> EncodeBmp(const RasterView& picture) {
  const std::uint64_t rowBytes = 3 * std::uint64_t{picture.width};
  const std::uint64_t stride = PaddedRow(picture.width);
  const auto imageSize = static_cast<std::uint32_t>(stride * picture.height);
  std::vector<std::uint8_t> out;
  out.reserve(kFileHeaderSize + kInfoHeaderSize + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + imageSize));
  Put32(out, 0);
  Put32(out, kFileHeaderSize + kInfoHeaderSize);
  Put32(out, kInfoHeaderSize);
  Put32(out, picture.width);
  Put32(out, picture.height);
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  Put32(out, 0);   // no compression
  Put32(out, imageSize);
  Put32(out, kPixelsPerMetre);
  Put32(out, kPixelsPerMetre);
  Put32(out, 0);  // palette colours
  Put32(out, 0);  // important colours
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    // The view's stride steps between its rows; the file's stride only sets how many zeros follow
    // each.
    const std::uint8_t* row = picture.rows + picture.stride * y;
    out.insert(out.end(), row, row + rowBytes);
    out.insert(out.end(), stride - rowBytes, 0);
  }
  return out;
}

}  // namespace fif::fiftool
