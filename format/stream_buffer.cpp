/*
 * Packs fields of varying width into a heap-held word array, with bitPos as the write position.
 * Append makes room through Reserve before PutBits writes, and growth zeroes the new tail so that
 * unwritten bits stay zero.
 */
#include "format/stream_buffer.h"

#include <cstring>

#include "format/bits.h"
#include "platform/heap.h"

namespace fif {

StreamBuffer::~StreamBuffer() {
  Release();
}

void StreamBuffer::Allocate(std::uint32_t capacityBytes) {
  // Without the release, Reserve could keep the old words and their bits.
  Release();
  Reserve((capacityBytes + 1) / 2 + 1);
  bitPos = 0;
}

void StreamBuffer::Release() {
  if (words_ != nullptr) platform::HeapRelease(words_);
  words_ = nullptr;
  wordCount_ = 0;
}

void StreamBuffer::Reserve(std::size_t words) {
  if (words <= wordCount_) return;
  auto* grown = static_cast<std::uint16_t*>(platform::HeapAllocate(words * sizeof(std::uint16_t)));
  if (wordCount_ > 0) std::memcpy(grown, words_, wordCount_ * sizeof(std::uint16_t));
  std::memset(grown + wordCount_, 0, (words - wordCount_) * sizeof(std::uint16_t));
  if (words_ != nullptr) platform::HeapRelease(words_);
  words_ = grown;
  wordCount_ = words;
}

void StreamBuffer::Append(unsigned width, std::uint16_t value) {
  // The field touches at most two words from bitPos / 16; keep one spare beyond them.
  const std::size_t needed = bitPos / 16 + 3;
  // At least doubling keeps repeated copying rare.
  if (needed > wordCount_) Reserve(needed > 2 * wordCount_ ? needed : 2 * wordCount_);
  PutBits(words_, bitPos, width, value);
  bitPos += width;
}

void StreamBuffer::AppendStream(const StreamBuffer& other) {
  const std::uint32_t whole = other.bitPos / 16;
  for (std::uint32_t w = 0; w < whole; ++w) Append(16, other.words_[w]);
  const unsigned rest = other.bitPos % 16;
  // The leftover bits sit at the top of the last word: at bitPos 20, the second word's upper 4
  // bits move down by 12.
  if (rest != 0) Append(rest, static_cast<std::uint16_t>(other.words_[whole] >> (16 - rest)));
}

}  // namespace fif
