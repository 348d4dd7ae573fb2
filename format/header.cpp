#include "format/header.h"

namespace fif {
namespace {

void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

bool IsPowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

std::uint8_t IndexBits(std::int32_t count) {
  std::uint8_t b = 0;
  while (b < 31 && (std::int64_t{1} << b) < count) ++b;
  return b;
}

DomainGrid DeriveDomainGrid(std::uint32_t width, std::uint32_t height, std::uint32_t range,
                            std::uint32_t step) {
  DomainGrid g;
  const auto s = static_cast<std::int64_t>(step);
  g.domainCols = static_cast<std::int32_t>((static_cast<std::int64_t>(width) + 1 - 2 * range) / s);
  g.domainRows = static_cast<std::int32_t>((static_cast<std::int64_t>(height) + 1 - 2 * range) / s);
  g.colBits = IndexBits(g.domainCols);
  g.rowBits = IndexBits(g.domainRows);
  return g;
}

void WriteHeader(const Header& h, std::uint8_t out[kHeaderSize]) {
  out[kOffsetMagic] = kMagic[0];
  out[kOffsetMagic + 1] = kMagic[1];
  Put16(out + kOffsetVersion, h.version);
  Put16(out + kOffsetWidth, h.width);
  Put16(out + kOffsetHeight, h.height);
  Put16(out + kOffsetRange, h.range);
  Put16(out + kOffsetReserved, h.reserved);
  out[kOffsetDomainStep] = h.domainStep;
  Put32(out + kOffsetStreamLength, h.streamLength);
}

HeaderStatus ReadHeader(const std::uint8_t* bytes, std::size_t size, Header* out) {
  if (size < 2 || bytes[0] != kMagic[0] || bytes[1] != kMagic[1]) return HeaderStatus::BadMagic;
  if (size < kOffsetVersion + 2) return HeaderStatus::Truncated;
  const auto major = static_cast<std::int8_t>(bytes[kOffsetVersion]);
  const auto minor = static_cast<std::int8_t>(bytes[kOffsetVersion + 1]);
  if (major > 1 || minor > 0) return HeaderStatus::BadVersion;
  if (size < kHeaderSize) return HeaderStatus::Truncated;

  Header h;
  h.version = Get16(bytes + kOffsetVersion);
  h.width = Get16(bytes + kOffsetWidth);
  h.height = Get16(bytes + kOffsetHeight);
  h.range = Get16(bytes + kOffsetRange);
  h.reserved = Get16(bytes + kOffsetReserved);
  h.domainStep = bytes[kOffsetDomainStep];
  h.streamLength = Get32(bytes + kOffsetStreamLength);

  if (!IsPowerOfTwo(h.range) || h.range > kMaxRange) return HeaderStatus::BadGeometry;
  if (h.width % h.range != 0 || h.height % h.range != 0) return HeaderStatus::BadGeometry;
  if (h.width > kMaxWidth || h.domainStep < 1) return HeaderStatus::BadGeometry;
  if (static_cast<std::uint64_t>(h.width) * h.height > kMaxSamples) return HeaderStatus::TooLarge;
  *out = h;
  return HeaderStatus::Ok;
}

}  // namespace fif
