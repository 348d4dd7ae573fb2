// Fuzz target: PutBits and GetBits. The input is read as a list of fields (a width
// byte, 0..16 after reduction, and a 16-bit value cut to that width), appended with
// PutBits to a zeroed buffer and read back with GetBits; both are checked against the
// byte image read one bit at a time (position p is byte (p / 8) XOR 1, bit 7 - p % 8).
// Then the input itself, as a byte image of any length, is read with GetBits at
// positions the input chooses, also far beyond its end, where every bit is zero.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/bits.h"
#include "fuzz/check.h"

namespace fif::fuzz {
namespace {

struct Field {
  unsigned width;
  std::uint16_t value;
  std::uint32_t position;
};

// Bit p of a byte image, zero beyond its end.
unsigned ImageBit(const std::vector<std::uint8_t>& bytes, std::uint64_t p) {
  const std::uint64_t at = (p / 8) ^ 1;
  return at < bytes.size() ? (bytes[at] >> (7 - p % 8)) & 1u : 0u;
}

std::uint32_t ImageField(const std::vector<std::uint8_t>& bytes, std::uint64_t p, unsigned width) {
  std::uint32_t v = 0;
  for (unsigned b = 0; b < width; ++b) v = (v << 1) | ImageBit(bytes, p + b);
  return v;
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
  std::vector<Field> fields;
  std::uint32_t end = 0;
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const unsigned width = data[at] % 17u;
    const std::uint32_t raw = data[at + 1] | (data[at + 2] << 8);
    const auto value = static_cast<std::uint16_t>(width == 0 ? 0 : raw & ((1u << width) - 1));
    fields.push_back({width, value, end});
    end += width;
  }
  // Whole words for `end` bits and the spare word.
  const std::size_t wordCount = (end + 15) / 16 + 1;
  std::vector<std::uint16_t> words(wordCount, 0);
  for (const Field& f : fields) PutBits(words.data(), f.position, f.width, f.value);
  FUZZ_CHECK(words.back() == 0);

  std::vector<std::uint8_t> image(2 * wordCount);
  WordsToBytes(words.data(), wordCount, image.data());
  for (const Field& f : fields) {
    FUZZ_CHECK(GetBits(words.data(), wordCount, f.position, f.width) == f.value);
    FUZZ_CHECK(ImageField(image, f.position, f.width) == f.value);
  }
  for (std::uint32_t p = end; p < 16 * wordCount; ++p) FUZZ_CHECK(ImageBit(image, p) == 0);

  std::vector<std::uint16_t> back(wordCount, 0xFFFF);
  BytesToWords(image.data(), image.size(), back.data());
  FUZZ_CHECK(back == words);
}

void BoundedReads(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);
  const std::size_t wordCount = (size + 1) / 2;
  // Exactly the words the bytes fill: a read that leaves them is caught.
  std::vector<std::uint16_t> words(wordCount);
  BytesToWords(data, size, words.data());
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    std::uint64_t p = 0;
    for (int b = 0; b < 4; ++b) p |= static_cast<std::uint64_t>(data[at + b]) << (8 * b);
    // Near the data most of the time; sometimes anywhere up to 2^40.
    p = data[at + 4] & 0x80 ? p << 8 : p % (16 * wordCount + 64);
    const unsigned width = data[at + 4] % 17u;
    FUZZ_CHECK(GetBits(words.data(), wordCount, p, width) == ImageField(image, p, width));
  }
}

}  // namespace

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  RoundTrip(data, size);
  BoundedReads(data, size);
  return 0;
}

}  // namespace fif::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fif::fuzz::TestOneInput(data, size);
}
