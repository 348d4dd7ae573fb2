#pragma once
// First stage of every decoding: the header checked, the stream length held against
// the bytes the file really has, and the stream turned into the word buffer GetBits
// reads. Nothing the header merely claims is allocated here.
#include <cstddef>
#include <cstdint>

#include "decoder/decoder.h"
#include "decoder/pod_array.h"
#include "format/header.h"
#include "format/status.h"

namespace fif {

struct StreamImage {
  Header header;
  DomainGrid grid;
  // ceil(N / 2) words and one spare zero word; an odd N's missing byte reads as zero.
  PodArray<std::uint16_t> words;
  // 16 x ceil(N / 2): every record must end at or before this position.
  std::uint64_t streamBits = 0;
};

// Bit positions are 32-bit numbers in this format: records must end at or before 2^32.
inline constexpr std::uint64_t kMaxRecordBits = std::uint64_t{1} << 32;

// Top-level blocks of one plane: (W / R) x (H / R).
std::uint64_t BlocksPerPlane(const Header& header);

// A file as a reader hands it to the decoder: its header bytes, and its stream bytes
// read straight into the buffer that becomes the decoder's words, so a large file is
// never held twice.
struct FileImage {
  std::uint8_t head[kHeaderSize] = {};
  std::size_t headSize = 0;  // fewer than kHeaderSize where the file ends sooner
  // The stream's bytes in file order (words[i] holds bytes 2i and 2i + 1 as they lie),
  // with room for the spare word after them.
  PodArray<std::uint16_t> words;
  std::uint64_t streamBytes = 0;  // how many of them the file had, up to N

  std::uint8_t* StreamBytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::uint64_t FileBytes() const { return headSize + streamBytes; }
};

// Words for `streamBytes` bytes of stream: ceil(bytes / 2) and the spare zero word.
inline std::uint64_t WordsFor(std::uint64_t streamBytes) {
  return (streamBytes + 1) / 2 + 1;
}

// The header of a file image read and checked, as LoadStream checks it first.
DecodeStatus CheckHeader(const std::uint8_t* file, std::size_t size, Header* out, Fault* fault);

DecodeStatus LoadStream(const std::uint8_t* file, std::size_t size, StreamImage* out, Fault* fault);
// The same checks and refusals for a file read into a FileImage, whose words `out` takes
// over (no copy).
DecodeStatus LoadStream(FileImage* file, StreamImage* out, Fault* fault);

}  // namespace fif
