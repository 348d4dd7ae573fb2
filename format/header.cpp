/*
 * Turns a header into its 17 bytes and back, assembles a whole file from header and stream words,
 * and derives the domain grid from the picture's dimensions. Reading checks the fields before
 * handing them out, while writing stores them as given, so the caller must fill in a consistent
 * header.
 */
#include "format/header.h"

#include <algorithm>

#include "format/bits.h"
#include "format/byte_order.h"

namespace fif {
namespace {

bool IsPowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

// Counts up from 0, so 16 gives 4 and 17 gives 5, while zero or negative counts stop at once. The
// cap at 31 covers the largest int32 count.
std::uint8_t IndexBits(std::int32_t count) {
  std::uint8_t b = 0;
  while (b < 31 && (std::int64_t{1} << b) < count) ++b;
  return b;
}

DomainGrid DeriveDomainGrid(std::uint32_t width, std::uint32_t height, std::uint32_t range,
                            std::uint32_t step) {
  DomainGrid g;
  const auto s = static_cast<std::int64_t>(step);
  // Computed in signed 64 bits so that a picture narrower than two ranges gives a count of zero or
  // less instead of wrapping: width 16, range 16 and step 4 give -15 / 4 = -3, and IndexBits then
  // returns 0.
  g.domainCols = static_cast<std::int32_t>((static_cast<std::int64_t>(width) + 1 - 2 * range) / s);
  g.domainRows = static_cast<std::int32_t>((static_cast<std::int64_t>(height) + 1 - 2 * range) / s);
  g.colBits = IndexBits(g.domainCols);
  g.rowBits = IndexBits(g.domainRows);
  return g;
}

void WriteHeader(const Header& h, std::uint8_t out[kHeaderSize]) {
  out[kOffsetMagic] = kMagic[0];
  out[kOffsetMagic + 1] = kMagic[1];
  StoreLe16(out + kOffsetVersion, h.version);
  StoreLe16(out + kOffsetWidth, h.width);
  StoreLe16(out + kOffsetHeight, h.height);
  StoreLe16(out + kOffsetRange, h.range);
  StoreLe16(out + kOffsetReserved, h.reserved);
  out[kOffsetDomainStep] = h.domainStep;
  StoreLe32(out + kOffsetStreamLength, h.streamLength);
}

// The header's streamLength alone fixes the file size: surplus words are cut off, and missing ones
// stay as the zeros the vector was filled with.
std::vector<std::uint8_t> FileBytes(const Header& header, const std::uint16_t* words,
                                    std::size_t wordCount) {
  std::vector<std::uint8_t> file(kHeaderSize + header.streamLength, 0);
  WriteHeader(header, file.data());
  std::uint8_t* stream = file.data() + kHeaderSize;
  const std::size_t whole = std::min<std::size_t>(wordCount, header.streamLength / 2);
  WordsToBytes(words, whole, stream);
  // An odd length has room for just the low byte of the next word, so the word is converted aside
  // to avoid writing past the end. With length 5 and three words, byte 4 comes from the third.
  if (header.streamLength % 2 != 0 && whole < wordCount) {
    std::uint8_t pair[2];
    WordsToBytes(words + whole, 1, pair);
    stream[2 * whole] = pair[0];
  }
  return file;
}

HeaderStatus ReadHeader(const std::uint8_t* bytes, std::size_t size, Header* out) {
  if (size < 2 || bytes[0] != kMagic[0] || bytes[1] != kMagic[1]) return HeaderStatus::BadMagic;
  if (size < kOffsetVersion + 2) return HeaderStatus::Truncated;
  // The version is judged before the full length, so a short file with a refused version reports
  // BadVersion. Read as signed, bytes from 0x80 up are negative and pass.
  const auto major = static_cast<std::int8_t>(bytes[kOffsetVersion]);
  const auto minor = static_cast<std::int8_t>(bytes[kOffsetVersion + 1]);
  if (major > 1 || minor > 0) return HeaderStatus::BadVersion;
  if (size < kHeaderSize) return HeaderStatus::Truncated;

  // Fields are gathered in a local, so *out stays unchanged on every failure.
  Header h;
  h.version = LoadLe16(bytes + kOffsetVersion);
  h.width = LoadLe16(bytes + kOffsetWidth);
  h.height = LoadLe16(bytes + kOffsetHeight);
  h.range = LoadLe16(bytes + kOffsetRange);
  h.reserved = LoadLe16(bytes + kOffsetReserved);
  h.domainStep = bytes[kOffsetDomainStep];
  h.streamLength = LoadLe32(bytes + kOffsetStreamLength);

  // Must come before the next line: it rejects a range of 0, which would otherwise be a division
  // by zero in the remainders.
  if (!IsPowerOfTwo(h.range) || h.range > kMaxRange) return HeaderStatus::BadGeometry;
  if (h.width % h.range != 0 || h.height % h.range != 0) return HeaderStatus::BadGeometry;
  if (h.width > kMaxWidth || h.domainStep < 1) return HeaderStatus::BadGeometry;
  // Exactly kMaxSamples is still accepted, for instance 8192 x 8192.
  if (static_cast<std::uint64_t>(h.width) * h.height > kMaxSamples) return HeaderStatus::TooLarge;
  *out = h;
  return HeaderStatus::Ok;
}

}  // namespace fif
