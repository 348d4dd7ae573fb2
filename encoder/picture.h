#pragma once
// The encoder's record of the loaded bitmap and of the whole coding state. It lives
// for the entire run: it owns the pixel array until the planes are made, then the
// planes, the output stream and the domain cache until the file is written.
#include <cstddef>
#include <cstdint>

#include "encoder/coder_settings.h"
#include "encoder/domain_cache.h"
#include "format/planes.h"
#include "format/stream_buffer.h"

namespace fif {

class Picture {
 public:
  Picture() = default;
  virtual ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Derives the coded size, the domain grid, the index widths, the level count and
  // the threshold from the loaded bitmap and the parameters.
  void SetGeometry(std::uint16_t range, std::uint16_t step, double tolerance);
  // Splits the stored pixel rows into the red, green and blue planes and releases
  // the pixel array. False when a buffer cannot be had.
  bool MakePlanes();
  // The same from the caller's pixels: plane row y from the row at first + y * stride.
  bool MakePlanesFrom(const std::uint8_t* first, std::ptrdiff_t stride, fif::PixelOrder order);
  void ReleasePlanes();

  // What a coding context needs of this picture.
  CoderSettings Settings(bool reference) const;

  std::uint16_t bmpWidth = 0;
  std::uint16_t bmpHeight = 0;
  std::uint16_t codedWidth = 0;
  std::uint16_t codedHeight = 0;
  std::uint8_t rowPadding = 0;
  std::uint32_t pixelBytes = 0;
  std::uint8_t* pixels = nullptr;
  double threshold = 0.0;
  std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  StreamBuffer stream;
  std::uint8_t domainStep = 0;
  std::int32_t domainCols = 0;
  std::int32_t domainRows = 0;
  std::uint8_t colBits = 0;
  std::uint8_t rowBits = 0;
  DomainCache domainCache;
  std::uint8_t levelCount = 0;
  std::uint8_t bestMatch = 0;
  std::uint16_t range = 0;

  // Console lines of the coder ("\n**2**\n", "\n**Low**\n") go here.
  void (*print)(const char* text) = nullptr;
};

}  // namespace fif
