#pragma once
// Fixed-width unsigned fields (0..16 bits) at any bit position of a buffer of 16-bit
// words, most significant bit first. Bit position p lies in word p / 16 at bit
// 15 - p % 16. Stored as bytes, every word goes low byte first.
//
// PutBits adds the field into bits that must still be zero: the writer zero-fills its
// buffer and appends fields at increasing positions, and keeps one spare zero word
// after the last word that holds stream bits.
#include <cstddef>
#include <cstdint>

namespace fif {

void PutBits(std::uint16_t* words, std::uint32_t position, unsigned width, std::uint16_t value);

// Reads a field from a buffer of `wordCount` words; words past the end read as zero,
// so no position can read outside the buffer.
std::uint16_t GetBits(const std::uint16_t* words, std::size_t wordCount, std::uint64_t position,
                      unsigned width);

// Byte image of a word buffer and back: each word low byte first.
void WordsToBytes(const std::uint16_t* words, std::size_t wordCount, std::uint8_t* bytes);
// Missing bytes of the last word (an odd byte count) read as zero.
void BytesToWords(const std::uint8_t* bytes, std::size_t byteCount, std::uint16_t* words);

}  // namespace fif
