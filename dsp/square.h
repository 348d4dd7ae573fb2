#pragma once
// A square block of 8-bit samples cut from one colour plane, with the statistics
// the coder and decoder judge it by. The block owns its sample buffer and reuses it
// when refilled with the same side, so the search loops never touch the heap.
//
// A plane is row-major 8-bit samples addressed by its first sample, its row stride
// (`width`, signed 16-bit) and the column and row of a window. Nothing here clips:
// callers keep every window inside its plane and every side within 1..255.
#include <cstdint>

namespace fif {

class Square {
 public:
  Square() = default;
  virtual ~Square();
  Square(const Square&) = delete;
  Square& operator=(const Square&) = delete;

  void Release();
  bool CopyFrom(const Square& src);
  void ExtractRange(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                    std::int32_t row, std::uint16_t side);
  void ExtractDomain(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                     std::int32_t row, std::uint16_t side, std::uint8_t factor);
  void PutInto(std::uint8_t* plane, std::int16_t width, std::int32_t col, std::int32_t row) const;

  // Isometry 0..7; see isometry.h.
  void Transform(const Square& src, unsigned isometry);

  // Replaces every sample by clamp(trunc(sample * scale + offset)); the statistics stay.
  void ApplyInPlace(double scale, double offset);

  // Gives the block a fresh, uninitialised buffer for `newSide` (reused when the side
  // is unchanged) and sets `side` and `count`; the caller fills every sample.
  void Prepare(std::uint16_t newSide);

  std::uint8_t* data = nullptr;
  std::uint16_t side = 0;
  std::uint16_t count = 0;
  std::uint32_t sum = 0;
  double mean = 0.0;
  double variance = 0.0;
  double spread = 0.0;
};

}  // namespace fif
