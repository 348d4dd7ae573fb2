#pragma once
// The compressed picture file (.fif): a 17-byte header and a bit stream of block
// records. Writer and reader share every constant and layout below.
//
// Header, all integers little-endian, no gaps:
//   offset  size  field
//   0       2     magic "zq" (0x7A 0x71)
//   2       2     version, u16 = 1
//   4       2     width W, u16: coded width, a multiple of R, at most 32767
//   6       2     height H, u16: coded height, a multiple of R
//   8       2     range size R, u16: a power of two, 1..128
//   10      2     reserved, u16: written as 1, ignored when read
//   12      1     domain step S, u8: at least 1
//   13      4     stream length N, u32: bytes of stream that follow
//   17      N     stream: 16-bit words, each low byte first
//
// Stream: for the red, green and blue plane in turn, one record per top-level R x R
// block, column by column (x outer, y inner). A record opens with a 2-bit code:
//   Split (0)  side 2: four 8-bit samples, (x,y) = (0,0) (0,1) (1,0) (1,1)
//              side n > 2: four records of side n/2, quadrants in the same order
//   Match (1)  j: rowBits, i: colBits, isometry: 3, q: 7, sign: 1, magnitude: 8
//   Flat  (2)  v: 8
//   3          never written
#include <cstddef>
#include <cstdint>

namespace fif {

inline constexpr std::uint8_t kMagic[2] = {0x7A, 0x71};  // "zq"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::uint16_t kReservedValue = 1;

inline constexpr std::size_t kHeaderSize = 17;
inline constexpr std::size_t kOffsetMagic = 0;          // 2 bytes
inline constexpr std::size_t kOffsetVersion = 2;        // u16
inline constexpr std::size_t kOffsetWidth = 4;          // u16
inline constexpr std::size_t kOffsetHeight = 6;         // u16
inline constexpr std::size_t kOffsetRange = 8;          // u16
inline constexpr std::size_t kOffsetReserved = 10;      // u16
inline constexpr std::size_t kOffsetDomainStep = 12;    // u8
inline constexpr std::size_t kOffsetStreamLength = 13;  // u32
inline constexpr std::size_t kOffsetStream = 17;

enum BlockCode : std::uint16_t { Split = 0, Match = 1, Flat = 2 };

inline constexpr unsigned kCodeBits = 2;
inline constexpr unsigned kSampleBits = 8;  // Flat value, Split samples
inline constexpr unsigned kIsometryBits = 3;
inline constexpr unsigned kScaleBits = 7;                               // q: 0..125 from the coder
inline constexpr unsigned kSignBits = 1;                                // 1 = negative offset
inline constexpr unsigned kMagnitudeBits = 8;                           // trunc(|offset|)
inline constexpr unsigned kFlatBits = kCodeBits + kSampleBits;          // 10
inline constexpr unsigned kRawSplitBits = kCodeBits + 4 * kSampleBits;  // 34
// A Match record is kMatchFixedBits + colBits + rowBits long.
inline constexpr unsigned kMatchFixedBits =
    kCodeBits + kIsometryBits + kScaleBits + kSignBits + kMagnitudeBits;  // 21

// Limits of the format, and the picture size this implementation accepts.
inline constexpr unsigned kMaxWidth = 32767;  // planes use a signed 16-bit stride
inline constexpr unsigned kMaxHeight = 65535;
inline constexpr unsigned kMaxRange = 128;
inline constexpr unsigned kMaxDomainStep = 255;
// At most 2^26 samples per plane (for instance 8192 x 8192): the decoder holds four
// planes and a bitmap of three bytes per sample, and every bit position of a stream
// of such a picture fits in 32 bits.
inline constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 26;

// Scale quantisation. The writer forms ((s * 3.3) * 0.1) * 127.0 in that order and
// truncates; folding the constants changes the result for many scales. The reader
// multiplies q by the double nearest 1 / 41.910000000000004.
inline constexpr double kScaleMaxAccepted = 3.0;
inline constexpr double kScaleStep = 0.023860653781913623;

inline std::uint16_t QuantizeScale(double s) {
  return static_cast<std::uint16_t>(static_cast<int>(((s * 3.3) * 0.1) * 127.0));
}
inline double DequantizeScale(unsigned q) {
  return q * kScaleStep;
}

// Offset as sign and truncated magnitude; -0.0 counts as not negative.
inline std::uint16_t OffsetSign(double o) {
  return o < 0.0 ? 1 : 0;
}
inline std::uint16_t OffsetMagnitude(double o) {
  return static_cast<std::uint16_t>(static_cast<int>(o < 0.0 ? -o : o));
}
inline double DequantizeOffset(unsigned sign, unsigned magnitude) {
  return sign != 0 ? static_cast<double>(magnitude) * -1.0 : static_cast<double>(magnitude);
}

// The encoder's isometry field: the inverse of the isometry it matched with.
inline unsigned StoredIsometry(unsigned matched) {
  return matched == 3 ? 5 : matched == 5 ? 3 : matched;
}

}  // namespace fif
