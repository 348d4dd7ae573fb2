/*
 * Checks the bit packing against values worked out by hand, at word boundaries, with a long random
 * round trip and beyond the end of the buffer. Buffers start at zero before PutBits because it
 * adds into them, and the byte images pin down the low-byte-first order that the file stream
 * relies on.
 */
#include "format/bits.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace fif {

namespace {

TEST(Bits, WorkedExample) {
  std::vector<std::uint16_t> words(3, 0);
  std::uint32_t pos = 0;
  // Seven fields, 28 bits in all: 01 101 1001 011 1100 fills word 0 as 0x6CBC, and the rest of the
  // 100 begins word 1.
  for (auto [w, v] : {std::pair{2, 1}, {3, 5}, {4, 9}, {3, 3}, {7, 100}, {1, 1}, {8, 37}}) {
    PutBits(words.data(), pos, static_cast<unsigned>(w), static_cast<std::uint16_t>(v));
    pos += static_cast<std::uint32_t>(w);
  }
  EXPECT_EQ(words[0], 0x6CBC);
  EXPECT_EQ(words[1], 0x9250);
  EXPECT_EQ(words[2], 0);
  std::uint8_t bytes[4];
  WordsToBytes(words.data(), 2, bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4),
            (std::vector<std::uint8_t>{0xBC, 0x6C, 0x50, 0x92}));
  // Position 12 is 2 + 3 + 4 + 3, the start of the field that crosses from word 0 into word 1.
  EXPECT_EQ(GetBits(words.data(), 3, 12, 7), 100);
  EXPECT_EQ(GetBits(words.data(), 3, 20, 8), 37);
}

TEST(Bits, BoundariesAndWidthZero) {
  std::uint16_t words[3] = {0, 0, 0};
  PutBits(words, 7, 0, 0);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(GetBits(words, 3, 7, 0), 0);
  PutBits(words, 16, 16, 0xABCD);  // fills exactly word 1
  EXPECT_EQ(words[1], 0xABCD);
  EXPECT_EQ(words[2], 0);
  std::uint16_t more[3] = {0, 0, 0};
  PutBits(more, 5, 16, 0xFFFF);  // 11 bits in word 0, 5 in word 1
  EXPECT_EQ(more[0], 0x07FF);
  EXPECT_EQ(more[1], 0xF800);
  // A field that ends exactly on a word boundary must leave the next word untouched.
  std::uint16_t end[2] = {0, 0};
  PutBits(end, 12, 4, 0xF);  // ends at bit 0 of word 0
  EXPECT_EQ(end[0], 0x000F);
  EXPECT_EQ(end[1], 0);
}

TEST(Bits, RandomFieldsReadBack) {
  // The fixed seed gives the same fields on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  std::vector<std::pair<unsigned, std::uint16_t>> fields;
  for (int i = 0; i < 5000; ++i) {
    unsigned w = static_cast<unsigned>(rng() % 17);
    // Values are masked to their width, as PutBits requires; width 0 pairs with 0, which is what
    // GetBits returns for it.
    fields.emplace_back(w, static_cast<std::uint16_t>(w == 0 ? 0 : rng() & ((1u << w) - 1)));
  }
  // No field exceeds 16 bits, so 5000 words hold them all, with spare zero words behind.
  std::vector<std::uint16_t> words(5000 + 2, 0);
  std::uint32_t pos = 0;
  for (auto [w, v] : fields) PutBits(words.data(), pos, w, v), pos += w;
  pos = 0;
  for (auto [w, v] : fields) {
    ASSERT_EQ(GetBits(words.data(), words.size(), pos, w), v);
    pos += w;
  }
}

TEST(Bits, ReadsPastTheBufferAsZero) {
  const std::uint8_t bytes[3] = {0xFF, 0xFF, 0xAA};  // odd length: last word's high byte is 0
  std::uint16_t words[2];
  BytesToWords(bytes, 3, words);
  EXPECT_EQ(words[1], 0x00AA);
  EXPECT_EQ(GetBits(words, 2, 16, 8), 0x00);
  EXPECT_EQ(GetBits(words, 2, 24, 8), 0xAA);
  // Bit 28 is the last nibble of word 1, 0xA; the twelve bits after it lie outside the buffer and
  // read as zero.
  EXPECT_EQ(GetBits(words, 2, 28, 16), 0xA000);  // runs off the end
  EXPECT_EQ(GetBits(words, 2, 1000000, 16), 0);
  EXPECT_EQ(GetBits(words, 2, 0xFFFFFFFFull, 16), 0);
}

// The last four bits of a 20-bit stream sit in the high byte of word 1, which is stored second. A
// stream cut to three bytes would lose them, hence lengths in whole words.
TEST(Bits, TwentyBitStreamPutsLastBitsInByteThree) {
  std::uint16_t words[3] = {0, 0, 0};
  PutBits(words, 16, 4, 0xF);
  std::uint8_t bytes[4];
  WordsToBytes(words, 2, bytes);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0xF0);
}

}  // namespace

}  // namespace fif
