/*
 * Packs fields of up to 16 bits into 16-bit words and reads them back, then converts those words
 * to and from bytes. A field touches at most two neighbouring words, and both directions split the
 * position into a word index and an offset from the top bit.
 */
#include "format/bits.h"

namespace fif {

void PutBits(std::uint16_t* words, std::uint32_t position, unsigned width, std::uint16_t value) {
  if (width == 0) return;
  const std::uint32_t w = position / 16;
  const unsigned o = position % 16;
  // Bits that do not fit in word w go to the top of the next word. Width 7 at position 12 with
  // value 100 spills 3: head 12 fills the low four bits, and tail 4 is stored as 0x8000.
  const unsigned spill = o + width > 16 ? o + width - 16 : 0;
  // The head is not masked, so value must fit in width bits; a larger one would add into fields
  // already written.
  const std::uint32_t head = static_cast<std::uint32_t>(value) >> spill;
  words[w] = static_cast<std::uint16_t>(words[w] + (head << (16 - o - (width - spill))));
  if (spill > 0) {
    const std::uint32_t tail = value & ((1u << spill) - 1);
    words[w + 1] = static_cast<std::uint16_t>(words[w + 1] + (tail << (16 - spill)));
  }
}

std::uint16_t GetBits(const std::uint16_t* words, std::size_t wordCount, std::uint64_t position,
                      unsigned width) {
  // Without this return, the final shift would be by 32, which is undefined for a 32-bit value.
  if (width == 0) return 0;
  const std::uint64_t w = position / 16;
  const unsigned o = static_cast<unsigned>(position % 16);
  // Each word is checked on its own, so a field that straddles the end keeps its real leading bits
  // and gets zeros after them.
  const std::uint32_t first = w < wordCount ? words[w] : 0;
  const std::uint32_t second = w + 1 < wordCount ? words[w + 1] : 0;
  const std::uint32_t pair = (first << 16) | second;
  return static_cast<std::uint16_t>((pair << o) >> (32 - width));
}

void WordsToBytes(const std::uint16_t* words, std::size_t wordCount, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < wordCount; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
}

void BytesToWords(const std::uint8_t* bytes, std::size_t byteCount, std::uint16_t* words) {
  for (std::size_t i = 0; i < byteCount / 2; ++i)
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // The lone byte becomes the low half of its word, so a reader meets eight zero bits before it.
  // The caller's array needs (byteCount + 1) / 2 words.
  if (byteCount % 2 != 0) words[byteCount / 2] = bytes[byteCount - 1];
}

}  // namespace fif
