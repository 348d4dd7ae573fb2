// Every malformed file is refused the same way by both decoding methods, before the
// planes are allocated, with the fault it has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/decode_block.h"
#include "decoder/decoder.h"
#include "dsp/square.h"
#include "format/format.h"
#include "testing/decoded.h"
#include "testing/stream_builder.h"

namespace fif {

namespace {

using fif::testing::DecodeWith;
using fif::testing::StreamBuilder;

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, std::size_t at,
                                  std::vector<std::uint8_t> bytes) {
  // The bytes are overwritten in place, so `at` plus the patch's length must stay within the file.
  // `file` is a copy, which keeps the caller's good file intact for the next case. Two-byte
  // patches are low byte first: {0, 1} is 256.
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
  return file;
}

// 12 x 8, R 4, step 1: 5 x 1 domain positions, 3 column bits and none for rows.
StreamBuilder FiveByOne() {
  return StreamBuilder(12, 8, 4, 1);
}

// The record count is independent of the picture's size, so a caller can also build a file with
// too few records, such as 3 for the 12288 blocks of a 64 x 64 picture at R 1.
std::vector<std::uint8_t> FlatFile(StreamBuilder b, int records) {
  for (int i = 0; i < records; ++i) b.Flat(9);
  return b.File();
}

// Each file has to pass the checks that come before the one it is meant to fail: magic, header
// values, stream length, the least stream the blocks need, then the records one by one.
TEST(Malformed, RefusedConsistently) {
  const std::vector<std::uint8_t> good = FlatFile(FiveByOne(), 18);
  // 17 Flat records and a Match: 194 bits in 26 bytes; 24 bytes hold all but its end.
  StreamBuilder longer = FiveByOne();
  // These 17 records and the Match fill the 18 blocks. The least stream for them is 180 bits, so
  // the 192 bits of the cut file pass that check, and only the parser finds the Match ending at
  // bit 194.
  for (int i = 0; i < 17; ++i) longer.Flat(9);
  longer.Match(4, 0, 0, 41, 0, 0);
  std::vector<std::uint8_t> lastCut = longer.File(24);

  // The sizes given to File pad the stream past the least-length check, so that the faulty record
  // is what gets reported. The side 1 case needs all of its 60 bytes: 48 blocks of at least 10
  // bits are 480 bits.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    DecodeStatus status;
    const char* fault;
  } cases[] = {
      {"empty file", {}, DecodeStatus::BadMagic, "magic"},
      {"one byte", {0x7A}, DecodeStatus::BadMagic, "magic"},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 12),
       DecodeStatus::BadFormat, "header cut short"},
      {"R 3", Patched(good, 8, {3, 0}), DecodeStatus::BadFormat, "limits"},
      {"R 256", Patched(good, 8, {0, 1}), DecodeStatus::BadFormat, "limits"},
      {"W not a multiple of R", Patched(good, 4, {10, 0}), DecodeStatus::BadFormat, "limits"},
      {"W 32768", Patched(good, 4, {0, 0x80}), DecodeStatus::BadFormat, "limits"},
      {"step 0", Patched(good, 12, {0}), DecodeStatus::BadFormat, "limits"},
      {"above 2^26 samples", Patched(good, 4, {0, 0x20, 4, 0x20}), DecodeStatus::BadFormat, "2^26"},
      {"N beyond the file", Patched(good, 13, {static_cast<std::uint8_t>(good[13] + 1)}),
       DecodeStatus::BadFormat, "beyond the end of the file"},
      {"N 2^32 - 1", Patched(good, 13, {0xFF, 0xFF, 0xFF, 0xFF}), DecodeStatus::BadFormat,
       "beyond the end of the file"},
      {"stream cut to less than the blocks need", FlatFile(StreamBuilder(64, 64, 1, 1), 3),
       DecodeStatus::BadFormat, "stream ends before the last record"},
      {"last record cut", lastCut, DecodeStatus::BadFormat, "record ends beyond the stream"},
      {"code 3 at the top", FiveByOne().Flat(1).Field(2, 3).File(40), DecodeStatus::BadFormat,
       "code 3"},
      {"code 3 in a quadrant", FiveByOne().Split().Flat(1).Field(2, 3).File(40),
       DecodeStatus::BadFormat, "code 3"},
      {"i = domainCols", FiveByOne().Match(5, 0, 0, 41, 0, 0).File(60), DecodeStatus::BadFormat,
       "outside the domain grid"},
      {"i = 7", FiveByOne().Flat(0).Match(7, 0, 0, 41, 0, 0).File(60), DecodeStatus::BadFormat,
       "outside the domain grid"},
      {"j = domainRows", StreamBuilder(8, 12, 4, 1).Match(0, 5, 0, 41, 0, 0).File(60),
       DecodeStatus::BadFormat, "outside the domain grid"},
      {"Match with no domain positions",
       StreamBuilder(8, 16, 4, 2).Match(0, 0, 0, 0, 0, 0).File(60), DecodeStatus::BadFormat,
       "outside the domain grid"},
      {"Split at side 1", StreamBuilder(4, 4, 1, 1).Split().File(60), DecodeStatus::BadFormat,
       "side 1"},
  };
  for (const Case& c : cases) {
    for (DecodeMethod method : {DecodeMethod::RecordList, DecodeMethod::Reparse}) {
      const fif::testing::Decoded d = DecodeWith(c.file, method);
      EXPECT_EQ(d.status, c.status) << c.name;
      // The status alone cannot tell these cases apart, since most are BadFormat; the fault text
      // shows that the intended check refused the file.
      EXPECT_NE(d.fault.find(c.fault), std::string::npos) << c.name << ": " << d.fault;
      EXPECT_TRUE(d.pixels.empty()) << c.name;
      // BadMagic and BadFormat share this message, so it holds for the whole table.
      EXPECT_STREQ(DecodeMessage(d.status), "Формат не поддерживаеться") << c.name;
    }
  }
  // The unpatched file decodes, which ties the refusals of its patched copies to the patched
  // bytes.
  EXPECT_EQ(DecodeWith(good, DecodeMethod::RecordList).status, DecodeStatus::Ok);
}

// The fault's bit is where the faulty record starts, not where reading stopped: two Flat records
// of 10 bits each put the code 3 at bit 20, though the parser has read to bit 22.
TEST(Malformed, FaultNamesTheRecordsBit) {
  FifDecoder decoder;
  const std::vector<std::uint8_t> file = FiveByOne().Flat(1).Flat(2).Field(2, 3).File(40);
  DibImage* image = nullptr;
  EXPECT_EQ(Decode(decoder, file.data(), file.size(), &image), DecodeStatus::BadFormat);
  EXPECT_EQ(decoder.fault.bit, 20u);
  EXPECT_EQ(image, nullptr);
}

// DecodeBlock on its own, without the validation that runs before it: a faulty record
// is reported, leaves a white block and reads nothing outside the buffers.
TEST(Malformed, DecodeBlockReportsFaultyRecords) {
  // All samples are zero, so a block wrongly filled from here would come out black and fail the
  // check for 255.
  const std::uint8_t source[12 * 8] = {};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    unsigned side;
    std::uint32_t endBit;          // where the position is left
    std::uint64_t streamBits = 0;  // 0: all of the file's stream
  } cases[] = {
      {"code 3", FiveByOne().Field(2, 3).File(), 4, 2},
      {"i outside", FiveByOne().Match(6, 0, 0, 41, 0, 0).File(), 4, 24},
      {"Flat ends beyond", FiveByOne().Flat(1).File(), 4, 10, 8},
      {"raw Split ends beyond", FiveByOne().Raw(1, 2, 3, 4).File(), 2, 34, 32},
      {"split at side 1", FiveByOne().Split().File(), 1, 2},
      {"quadrant faulty", FiveByOne().Split().Flat(1).Field(2, 3).File(), 4, 14},
  };
  for (const Case& c : cases) {
    // The stream is packed by hand as LoadStream would leave it: two bytes to a word, rounded up,
    // and one spare zero word at the end.
    std::vector<std::uint16_t> words((c.file.size() - fif::kHeaderSize + 1) / 2 + 1, 0);
    for (std::size_t i = fif::kHeaderSize; i < c.file.size(); ++i) {
      const std::size_t at = i - fif::kHeaderSize;
      // The even byte goes into the low half and the odd one into the high half: 0x12, 0x34 become
      // 0x3412.
      words[at / 2] = static_cast<std::uint16_t>(words[at / 2] | c.file[i] << (at % 2 ? 8 : 0));
    }
    // No header is read here, so the geometry of FiveByOne is set by hand. Three column bits can
    // code 0 to 7 while only 0 to 4 are positions, which is how an index of 6 can be written and
    // still be outside.
    FifDecoder d;
    d.width = 12;
    d.height = 8;
    d.range = 4;
    d.domainStep = 1;
    d.domainCols = 5;
    d.domainRows = 1;
    d.colBits = 3;
    d.stream = words.data();
    d.streamWords = words.size();
    // By default the limit is the stream padded to whole words. The two cases that end beyond it
    // need a smaller one: a 10-bit Flat would fit the 16 bits of its own word, so the limit is set
    // to 8.
    d.streamBits =
        c.streamBits != 0 ? c.streamBits : 16 * ((c.file.size() - fif::kHeaderSize + 1) / 2);
    d.source = source;
    Square block;
    EXPECT_FALSE(DecodeBlock(d, block, c.side)) << c.name;
    // The position moves past what was read even on failure. In the quadrant case that is 2 bits
    // of Split, 10 of Flat and 2 of code, 14 in all.
    EXPECT_EQ(d.bitPos, c.endBit) << c.name;
    ASSERT_EQ(block.side, c.side) << c.name;
    // In the quadrant case this covers the valid first quadrant too: one faulty quadrant turns the
    // whole block white.
    for (unsigned i = 0; i < block.count; ++i) EXPECT_EQ(block.data[i], 255) << c.name;
  }
}

}  // namespace

}  // namespace fif
