/*
 * Fills square blocks from a plane window, a reduced domain or another block, and writes them back
 * to a plane. The filling methods call Prepare first, which settles the buffer, side and count
 * that the later loops and divisions use. Range extraction sets variance and leaves spread alone,
 * while domain extraction does the reverse, so a refilled block can still hold an older value in
 * the other field.
 */
#include "dsp/square.h"

#include <cstring>

#include "dsp/kernels.h"
#include "format/isometry.h"
#include "platform/heap.h"

namespace fif {

Square::~Square() {
  Release();
}

void Square::Release() {
  if (data != nullptr) platform::HeapRelease(data);
  data = nullptr;
  side = 0;
}

void Square::Prepare(std::uint16_t newSide) {
  if (newSide != side || data == nullptr) {
    Release();
    data = static_cast<std::uint8_t*>(
        platform::HeapAllocate(static_cast<std::size_t>(newSide) * newSide));
  }
  side = newSide;
  // The product must fit 16 bits: side 255 gives 65025, while 256 would wrap to 0 and leave the
  // means dividing by zero.
  count = static_cast<std::uint16_t>(newSide * newSide);
}

bool Square::CopyFrom(const Square& src) {
  Prepare(src.side);
  count = src.count;
  sum = src.sum;
  mean = src.mean;
  spread = src.spread;
  variance = src.variance;
  std::memcpy(data, src.data, count);
  return true;
}

void Square::ExtractRange(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                          std::int32_t row, std::uint16_t newSide) {
  const std::uint8_t* src = plane + static_cast<std::ptrdiff_t>(row) * width + col;
  Prepare(newSide);
  std::uint32_t total = 0;
  std::uint8_t* dst = data;
  for (unsigned r = 0; r < side; ++r, src += width, dst += side) {
    std::memcpy(dst, src, side);
    for (unsigned c = 0; c < side; ++c) total += dst[c];
  }
  sum = total;
  // Integer division drops the fraction before the conversion: samples 1, 2, 3, 4 sum to 10 and
  // give mean 2, then squares 6 and variance 1.5. A variance of 0 still means that all samples are
  // equal.
  mean = static_cast<double>(sum / count);
  // Deviations from the whole-number mean, in sample order.
  double squares = 0.0;
  for (unsigned i = 0; i < count; ++i) {
    double d = static_cast<double>(data[i]) - mean;
    squares += d * d;
  }
  variance = squares / count;
}

void Square::ExtractDomain(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                           std::int32_t row, std::uint16_t newSide, std::uint8_t factor) {
  Prepare(newSide);
  std::uint32_t total = 0;
  std::uint64_t squares = 0;
  GetKernels().extractDomain(plane, width, col, row, side, factor, data, &total, &squares);
  sum = total;
  mean = static_cast<double>(sum / count);
  // count * Q and sum * sum are exact (below 2^53 for every side up to 255), so a flat
  // block gives exactly 0.0.
  spread = static_cast<double>(count) * static_cast<double>(squares) -
           static_cast<double>(static_cast<std::uint64_t>(sum) * sum);
}

void Square::PutInto(std::uint8_t* plane, std::int16_t width, std::int32_t col,
                     std::int32_t row) const {
  std::uint8_t* dst = plane + static_cast<std::ptrdiff_t>(row) * width + col;
  const std::uint8_t* src = data;
  for (unsigned r = 0; r < side; ++r, src += side, dst += width) std::memcpy(dst, src, side);
}

void Square::Transform(const Square& src, unsigned isometry) {
  Prepare(src.side);
  // Turning only reorders the samples, so the statistics carry over without being recomputed.
  count = src.count;
  sum = src.sum;
  mean = src.mean;
  variance = src.variance;
  spread = src.spread;
  if (isometry >= kIsometryCount) return;
  ApplyIsometry(src.data, data, side, isometry);
}

}  // namespace fif
