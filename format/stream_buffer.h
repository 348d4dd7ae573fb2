#pragma once
// The encoder's output bit stream: zero-filled 16-bit words that PutBits appends to.
// It grows, zero-filled, before a field could come near its end, so it always keeps
// the spare zero word PutBits may touch; the bytes written are the same either way.
#include <cstddef>
#include <cstdint>

namespace fif {

class StreamBuffer {
 public:
  StreamBuffer() = default;
  ~StreamBuffer();
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  // A zeroed buffer of `capacityBytes` (rounded up to whole words, plus the spare word).
  void Allocate(std::uint32_t capacityBytes);
  void Release();
  void Append(unsigned width, std::uint16_t value);
  // Appends every bit of `other` at the current position.
  void AppendStream(const StreamBuffer& other);

  const std::uint16_t* Words() const { return words_; }
  // Whole words that hold stream bits.
  std::size_t UsedWords() const { return (bitPos + 15) / 16; }
  std::uint32_t Capacity() const { return static_cast<std::uint32_t>(2 * wordCount_); }

  std::uint32_t bitPos = 0;

 private:
  void Reserve(std::size_t words);

  std::uint16_t* words_ = nullptr;
  std::size_t wordCount_ = 0;
};

}  // namespace fif
