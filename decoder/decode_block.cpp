/*
 * Rebuilds one plane by walking its block records again on every pass. DecodePlaneReparse hands
 * each top-level block to DecodeBlock, which fills it from the code it reads: one value, a domain
 * of the previous pass's image, or quadrants and samples through DecodeSplit. They share the
 * decoder's bitPos, so fields must be read in stream order.
 */
#include "decoder/decode_block.h"

#include <cstring>
#include <utility>

#include "dsp/square.h"
#include "format/bits.h"
#include "format/format.h"

namespace fif {

namespace {

// Advances without checking the end; callers test InStream after a group of reads.
std::uint32_t Read(FifDecoder& d, unsigned width) {
  const std::uint32_t v = GetBits(d.stream, d.streamWords, d.bitPos, width);
  d.bitPos += width;
  return v;
}

bool Refuse(Square& block) {
  std::memset(block.data, 255, block.count);
  return false;
}

bool InStream(const FifDecoder& d) {
  return d.bitPos <= d.streamBits;
}

bool DecodeMatch(FifDecoder& d, Square& block, std::uint16_t n) {
  const std::uint32_t j = Read(d, d.rowBits);
  const std::uint32_t i = Read(d, d.colBits);
  const unsigned k = Read(d, fif::kIsometryBits);
  const double scale = fif::DequantizeScale(Read(d, fif::kScaleBits));
  const unsigned sign = Read(d, fif::kSignBits);
  const double offset = fif::DequantizeOffset(sign, Read(d, fif::kMagnitudeBits));
  // Tested before the domain is touched, since an index field can exceed the grid: 3 bits reach 7
  // where there may be 5 columns.
  if (!InStream(d) || std::int64_t{i} >= d.domainCols || std::int64_t{j} >= d.domainRows)
    return Refuse(block);
  Square domain;
  domain.ExtractDomain(d.source, static_cast<std::int16_t>(d.width),
                       static_cast<std::int32_t>(i * d.domainStep),
                       static_cast<std::int32_t>(j * d.domainStep), n, 2);
  block.Transform(domain, k);
  block.ApplyInPlace(scale, offset);
  return true;
}

bool DecodeSplit(FifDecoder& d, Square& block, std::uint16_t n) {
  // A Split at side 2 holds four plain samples, not records, which ends the recursion.
  if (n == 2) {
    // Stream order is column by column: (0,0) (0,1) (1,0) (1,1).
    for (unsigned at : {0u, 2u, 1u, 3u}) block.data[at] = static_cast<std::uint8_t>(Read(d, 8));
    return InStream(d) || Refuse(block);
  }
  if (n < 2 || !InStream(d)) return Refuse(block);
  const auto h = static_cast<std::uint16_t>(n / 2);
  Square quadrant;
  const std::pair<int, int> corners[] = {{0, 0}, {0, h}, {h, 0}, {h, h}};
  for (const auto& [col, row] : corners) {
    // One bad quadrant whitens the whole block, including quadrants already placed.
    if (!DecodeBlock(d, quadrant, h)) return Refuse(block);
    quadrant.PutInto(block.data, static_cast<std::int16_t>(n), col, row);
  }
  return true;
}

}  // namespace

bool DecodeBlock(FifDecoder& d, Square& block, unsigned side) {
  if (side < 1 || side > fif::kMaxRange) return false;
  const auto n = static_cast<std::uint16_t>(side);
  block.Prepare(n);
  switch (Read(d, fif::kCodeBits)) {
    case fif::Match:
      return DecodeMatch(d, block, n);
    case fif::Flat:
      std::memset(block.data, Read(d, fif::kSampleBits), block.count);
      return InStream(d) || Refuse(block);
    case fif::Split:
      return DecodeSplit(d, block, n);
    default:
      return Refuse(block);
  }
}

bool DecodePlaneReparse(FifDecoder& d, std::uint8_t* plane, std::uint8_t* work) {
  const std::size_t samples = std::size_t{d.width} * d.height;
  std::memset(plane, 255, samples);
  std::uint8_t* source = plane;
  std::uint8_t* target = work;
  const std::uint32_t start = d.bitPos;
  Square block;
  bool ok = true;
  for (unsigned pass = 0; pass < d.options.passes; ++pass) {
    d.bitPos = start;
    d.source = source;
    for (unsigned x = 0; x < d.width; x += d.range) {
      for (unsigned y = 0; y < d.height; y += d.range) {
        // The call stands left of && so that later blocks are still decoded after a failure.
        ok = DecodeBlock(d, block, d.range) && ok;
        block.PutInto(target, static_cast<std::int16_t>(d.width), static_cast<std::int32_t>(x),
                      static_cast<std::int32_t>(y));
      }
    }
    std::swap(source, target);
  }
  // After each swap `source` is the newest image. An odd number of passes leaves it in `work`: one
  // pass writes `work`, which is then copied, while two end in `plane`.
  if (source != plane) std::memcpy(plane, source, samples);
  d.source = nullptr;
  return ok;
}

}  // namespace fif
