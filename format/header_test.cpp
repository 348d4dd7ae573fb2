/*
 * Pins the file format's numbers to literal expectations, so a change in layout, limits or
 * rounding shows up as a failed test. One complete 33-byte file serves twice: it is rebuilt from
 * Flat records and compared byte for byte, then read back. The validation table patches a few
 * bytes in copies of it, and the remaining tests check derived values and quantisers.
 */
#include "format/header.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/bits.h"

namespace fif {

namespace {

using fif::Header;
using fif::HeaderStatus;

// 4 x 4, R 2, step 1, red 255, green 128, blue 0, Flat records only.
const std::vector<std::uint8_t> kCompleteFile = {
    0x7A, 0x71, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01,
    0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0xEF, 0xBF, 0xFE, 0xFB, 0xA0,
    0xFF, 0x0A, 0x28, 0x80, 0x02, 0x20, 0x80, 0x02, 0x08, 0x00, 0x00};

TEST(Header, CompleteFileWrittenAndReadBack) {
  // The file takes eight of these words; the ninth is the spare zero word PutBits may touch.
  std::vector<std::uint16_t> words(9, 0);
  std::uint32_t pos = 0;
  for (int value : {255, 128, 0}) {
    // A 4 x 4 plane holds four blocks of side 2, and the planes follow one another: 12 records of
    // 10 bits, ending at bit 120.
    for (int block = 0; block < 4; ++block) {
      PutBits(words.data(), pos, fif::kCodeBits, fif::Flat);
      PutBits(words.data(), pos + 2, fif::kSampleBits, static_cast<std::uint16_t>(value));
      pos += fif::kFlatBits;
    }
  }
  Header h;
  h.width = 4;
  h.height = 4;
  h.range = 2;
  h.domainStep = 1;
  // Rounded up to whole words: 120 bits take 15 bytes, stored as 16.
  h.streamLength = fif::StreamBytesFor(pos);
  EXPECT_EQ(h.streamLength, 16u);
  std::vector<std::uint8_t> file(fif::kHeaderSize + h.streamLength);
  fif::WriteHeader(h, file.data());
  // The count is in words, and each word goes out low byte first: the first one, 0xBFEF, becomes
  // EF BF.
  WordsToBytes(words.data(), h.streamLength / 2, file.data() + fif::kHeaderSize);
  EXPECT_EQ(file, kCompleteFile);

  Header back;
  ASSERT_EQ(fif::ReadHeader(kCompleteFile.data(), kCompleteFile.size(), &back), HeaderStatus::Ok);
  EXPECT_EQ(back.width, 4);
  EXPECT_EQ(back.height, 4);
  EXPECT_EQ(back.range, 2);
  EXPECT_EQ(back.reserved, 1);
  EXPECT_EQ(back.domainStep, 1);
  EXPECT_EQ(back.streamLength, 16u);
  const fif::DomainGrid g = fif::DeriveDomainGrid(4, 4, 2, 1);
  EXPECT_EQ(g.domainCols, 1);
  EXPECT_EQ(g.colBits, 0);
}

TEST(Header, ValidationTable) {
  struct Case {
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    HeaderStatus status;
  } cases[] = {
      {0, {0x7A, 0x72}, HeaderStatus::BadMagic},
      {2, {0x00, 0x00}, HeaderStatus::Ok},  // version 0 is read
      {2, {0x81, 0x00}, HeaderStatus::Ok},  // negative as int8
      {2, {0x02, 0x00}, HeaderStatus::BadVersion},
      {2, {0x01, 0x01}, HeaderStatus::BadVersion},
      {8, {0x03, 0x00}, HeaderStatus::BadGeometry},  // R not a power of two
      {8, {0x00, 0x01}, HeaderStatus::BadGeometry},  // R 256
      {8, {0x00, 0x00}, HeaderStatus::BadGeometry},  // R 0
      {8, {0x08, 0x00}, HeaderStatus::BadGeometry},  // W 4 not a multiple of 8
      {4, {0x06, 0x00}, HeaderStatus::Ok},           // W 6 is a multiple of R 2
      {4, {0x00, 0x80}, HeaderStatus::BadGeometry},  // W 32768
      {12, {0x00}, HeaderStatus::BadGeometry},       // step 0
      {4, {0xFE, 0x7F, 0xFE, 0xFF}, HeaderStatus::TooLarge},
      {4, {0x00, 0x00}, HeaderStatus::Ok},  // empty picture is well formed
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = kCompleteFile;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<long>(c.at));
    Header h;
    EXPECT_EQ(fif::ReadHeader(file.data(), file.size(), &h), c.status) << c.at;
  }
  Header h;
  // The length decides here, as the bytes are right: one byte cannot hold the magic, three hold it
  // but not the header, and 16 fall one short of the 17-byte header.
  EXPECT_EQ(fif::ReadHeader(kCompleteFile.data(), 1, &h), HeaderStatus::BadMagic);
  EXPECT_EQ(fif::ReadHeader(kCompleteFile.data(), 3, &h), HeaderStatus::Truncated);
  EXPECT_EQ(fif::ReadHeader(kCompleteFile.data(), 16, &h), HeaderStatus::Truncated);
}

TEST(Header, DerivedValues) {
  // The expected counts follow (W - 2R + 1) / s, truncated: W 64, R 16, s 4 gives 33 / 4 = 8
  // columns, and 8 indices need 3 bits. Nine positions need 4 bits, while one or none, even a
  // negative count, needs 0.
  struct Case {
    unsigned w, h, r, s;
    int cols, rows;
    unsigned colBits, rowBits;
  } cases[] = {
      {64, 48, 16, 4, 8, 4, 3, 2},       {96, 64, 16, 4, 16, 8, 4, 3},
      {32, 32, 16, 1, 1, 1, 0, 0},  // W = 2R, step 1
      {32, 32, 16, 2, 0, 0, 0, 0},  // no domain position
      {16, 16, 16, 1, -15, -15, 0, 0},   {16, 8, 4, 1, 9, 1, 4, 0},
      {32767, 2, 1, 1, 32766, 1, 15, 0},
  };
  for (const Case& c : cases) {
    const fif::DomainGrid g = fif::DeriveDomainGrid(c.w, c.h, c.r, c.s);
    EXPECT_EQ(g.domainCols, c.cols) << c.w;
    EXPECT_EQ(g.domainRows, c.rows) << c.w;
    EXPECT_EQ(g.colBits, c.colBits) << c.w;
    EXPECT_EQ(g.rowBits, c.rowBits) << c.w;
  }
  EXPECT_EQ(fif::StreamBytesFor(20), 4u);
  EXPECT_EQ(fif::StreamBytesFor(32), 4u);
  EXPECT_EQ(fif::StreamBytesFor(33), 6u);
}

TEST(Format, Quantisation) {
  // Scaling truncates: 1.0 is about 41.91 steps of 0.02386 and gives 41.
  EXPECT_EQ(fif::QuantizeScale(0.0), 0);
  EXPECT_EQ(fif::QuantizeScale(1.0), 41);
  EXPECT_EQ(fif::QuantizeScale(3.0), 125);
  // The three products in their order, not one folded constant: the decoder's own
  // scales for q = 1, 2, 3 quantise to 0, 1, 3 (folded they would give 1, 2, 3).
  EXPECT_EQ(fif::QuantizeScale(fif::DequantizeScale(1)), 0);
  EXPECT_EQ(fif::QuantizeScale(fif::DequantizeScale(2)), 1);
  EXPECT_EQ(fif::QuantizeScale(fif::DequantizeScale(3)), 3);
  EXPECT_EQ(fif::OffsetSign(254.9), 0);
  EXPECT_EQ(fif::OffsetMagnitude(254.9), 254);
  // Magnitudes are cut toward zero and the sign is kept apart, so -0.5 becomes sign 1 with
  // magnitude 0, which reads back as 0.0. Negative zero must count as positive.
  EXPECT_EQ(fif::OffsetSign(-0.5), 1);
  EXPECT_EQ(fif::OffsetMagnitude(-0.5), 0);
  EXPECT_EQ(fif::OffsetSign(-0.0), 0);
  EXPECT_EQ(fif::OffsetSign(-255.0), 1);
  EXPECT_EQ(fif::OffsetMagnitude(-255.0), 255);
  EXPECT_EQ(fif::DequantizeOffset(1, 0), 0.0);
  EXPECT_EQ(fif::DequantizeScale(41), 41 * 0.023860653781913623);
  // The quarter turns 3 and 5 undo each other, whereas the transpose 6 is its own inverse.
  EXPECT_EQ(fif::StoredIsometry(3), 5u);
  EXPECT_EQ(fif::StoredIsometry(5), 3u);
  EXPECT_EQ(fif::StoredIsometry(6), 6u);
}

}  // namespace

}  // namespace fif
