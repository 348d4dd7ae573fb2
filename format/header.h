#pragma once
// Header write and read, and the values both programs derive from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/format.h"

namespace fif {

struct Header {
  std::uint16_t version = kVersion;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t range = 0;
  std::uint16_t reserved = kReservedValue;
  std::uint8_t domainStep = 0;
  std::uint32_t streamLength = 0;
};

// The domain grid and the widths of the Match index fields. A count below 1 means
// there is no domain position along that axis; its width is then 0 and unused.
struct DomainGrid {
  std::int32_t domainCols = 0;
  std::int32_t domainRows = 0;
  std::uint8_t colBits = 0;
  std::uint8_t rowBits = 0;
};

// Smallest b with 2^b >= count; 0 for counts below 2.
std::uint8_t IndexBits(std::int32_t count);

// domainCols = (width + 1 - 2 * range) / step, domainRows likewise, exact integer
// quotients. `step` is at least 1.
DomainGrid DeriveDomainGrid(std::uint32_t width, std::uint32_t height, std::uint32_t range,
                            std::uint32_t step);

// Bits a Match record takes under a grid.
inline unsigned MatchBits(const DomainGrid& g) {
  return kMatchFixedBits + g.colBits + g.rowBits;
}

// Stream length in bytes for a stream of `bitCount` bits: whole 16-bit words.
inline std::uint32_t StreamBytesFor(std::uint64_t bitCount) {
  return static_cast<std::uint32_t>(2 * ((bitCount + 15) / 16));
}

void WriteHeader(const Header& header, std::uint8_t out[kHeaderSize]);

// The bytes of a file: `header`, then its streamLength bytes of the stream `words`, which
// are the words' bytes as far as they reach and zero after them.
std::vector<std::uint8_t> FileBytes(const Header& header, const std::uint16_t* words,
                                    std::size_t wordCount);

enum class HeaderStatus {
  Ok,
  BadMagic,     // fewer than 2 bytes, or not "zq"
  BadVersion,   // version bytes refused
  Truncated,    // the header ends before its 17 bytes
  BadGeometry,  // R, W, H or the domain step outside the format's limits
  TooLarge,     // W x H above kMaxSamples
};

// Parses and validates the first `size` bytes of a file. Checks, in this order: magic,
// version (first byte as int8 above 1, or second byte as int8 above 0, is refused),
// length, then R a power of two 1..128, W and H multiples of R, W <= 32767, step >= 1,
// W x H <= kMaxSamples. The stream length is not checked against the file here.
HeaderStatus ReadHeader(const std::uint8_t* bytes, std::size_t size, Header* out);

}  // namespace fif
