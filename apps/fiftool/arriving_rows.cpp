/*
 * Holds a picture's rows in one buffer while they are read and turns them over at the end: the
 * constructor sets the size and empties the buffer, More lengthens it and hands out the new part,
 * and Finish must come once, after the last row.
 */
#include "apps/fiftool/arriving_rows.h"

#include <sys/stat.h>

#include <algorithm>

namespace fif::fiftool {

std::int64_t BytesLeft(std::FILE* file) {
  const int fd = fileno(file);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const long at = std::ftell(file);
  // A position beyond the end would give a negative count, so it is reported as unknown.
  if (at < 0 || at > info.st_size) return -1;
  return info.st_size - at;
}

ArrivingRows::ArrivingRows(Raster* out, std::uint32_t width, std::uint32_t height, bool reserve)
    : out_(out), rowBytes_(std::size_t{3} * width), allBytes_(rowBytes_ * height) {
  out->width = width;
  out->height = height;
  out->bgr.clear();
  if (reserve) out->bgr.reserve(allBytes_);
}

std::uint8_t* ArrivingRows::More(std::size_t bytes) {
  std::vector<std::uint8_t>& bgr = out_->bgr;
  const std::size_t size = bgr.size() + bytes;
  // Doubling, but never past the whole picture: a picture that arrives whole ends
  // without room to spare.
  if (size > bgr.capacity())
    bgr.reserve(std::min(allBytes_, std::max({size, 2 * bgr.capacity(), std::size_t{1} << 20})));
  bgr.resize(size);
  // The pointer holds only until the next call, which may move the buffer.
  return bgr.data() + size - bytes;
}

void ArrivingRows::Finish() {
  std::uint8_t* rows = out_->bgr.data();
  // Whole rows only; width 0 makes rowBytes_ 0, which cannot be a divisor.
  const std::size_t height = rowBytes_ == 0 ? 0 : out_->bgr.size() / rowBytes_;
  for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
    std::swap_ranges(rows + top * rowBytes_, rows + (top + 1) * rowBytes_,
                     rows + (bottom - 1) * rowBytes_);
}

}  // namespace fif::fiftool
