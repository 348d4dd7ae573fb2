#pragma once
// A picture's rows held as they arrive, top row first, so that a file whose header
// claims a large picture but holds few rows costs only the rows it holds.
#include <cstdint>
#include <cstdio>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// Bytes from the read position to the end of a regular file; -1 for a pipe, device or
// memory stream, whose length is not known before it is read.
std::int64_t BytesLeft(std::FILE* file);

class ArrivingRows {
 public:
  // `reserve`: the input is known to hold every row, so room for all is made at once
  // (touched only as rows are written); otherwise the raster grows with the rows.
  ArrivingRows(Raster* out, std::uint32_t width, std::uint32_t height, bool reserve);

  // Room for the next `bytes` bytes of the rows from the top one down, end to end (a
  // row is 3 x width bytes of blue, green, red).
  std::uint8_t* More(std::size_t bytes);
  // Puts the rows in the raster's order, the bottom row first.
  void Finish();

 private:
  Raster* out_;
  std::size_t rowBytes_, allBytes_;
};

}  // namespace fif::fiftool
