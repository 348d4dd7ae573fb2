#include "decoder/stream_image.h"

#include <bit>
#include <cstring>

#include "format/bits.h"

namespace fif {
namespace {

DecodeStatus Refuse(Fault* fault, DecodeStatus status, const char* what) {
  fault->what = what;
  fault->bit = kNoFaultBit;
  return status;
}

}  // namespace

std::uint64_t BlocksPerPlane(const Header& header) {
  return std::uint64_t{header.width} / header.range * (std::uint64_t{header.height} / header.range);
}

DecodeStatus CheckHeader(const std::uint8_t* file, std::size_t size, Header* out, Fault* fault) {
  switch (ReadHeader(file, size, out)) {
    case HeaderStatus::Ok:
      break;
    case HeaderStatus::BadMagic:
      return Refuse(fault, DecodeStatus::BadMagic, "not a fif file (no \"zq\" magic)");
    case HeaderStatus::BadVersion:
      return Refuse(fault, DecodeStatus::BadVersion, "unsupported version");
    case HeaderStatus::Truncated:
      return Refuse(fault, DecodeStatus::BadFormat, "header cut short (fewer than 17 bytes)");
    case HeaderStatus::BadGeometry:
      return Refuse(fault, DecodeStatus::BadFormat,
                    "header values outside the format's limits (range size, width, height or "
                    "domain step)");
    case HeaderStatus::TooLarge:
      return Refuse(fault, DecodeStatus::BadFormat, "picture larger than 2^26 samples per plane");
  }
  return DecodeStatus::Ok;
}

namespace {

// The header, the stream length against the bytes present, and the least stream the
// blocks need, in the order every reader refuses them.
DecodeStatus CheckStream(const std::uint8_t* head, std::size_t headSize, std::uint64_t present,
                         StreamImage* out, Fault* fault) {
  Header h;
  if (const DecodeStatus status = CheckHeader(head, headSize, &h, fault);
      status != DecodeStatus::Ok)
    return status;
  if (h.streamLength > present)
    return Refuse(fault, DecodeStatus::BadFormat, "stream length beyond the end of the file");

  out->header = h;
  out->grid = DeriveDomainGrid(h.width, h.height, h.range, h.domainStep);
  out->streamBits = 16 * ((std::uint64_t{h.streamLength} + 1) / 2);
  // Every top-level block takes at least a Flat record's bits; a stream too short for
  // that is refused before its words, or anything else, are allocated.
  if (3 * BlocksPerPlane(h) * kFlatBits > out->streamBits)
    return Refuse(fault, DecodeStatus::BadFormat, "stream ends before the last record");
  return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus LoadStream(const std::uint8_t* file, std::size_t size, StreamImage* out,
                        Fault* fault) {
  const std::size_t present = size < kHeaderSize ? 0 : size - kHeaderSize;
  if (const DecodeStatus status = CheckStream(file, size, present, out, fault);
      status != DecodeStatus::Ok)
    return status;
  const std::uint32_t n = out->header.streamLength;
  if (!out->words.AssignZeros(static_cast<std::size_t>(WordsFor(n))))  // at most 2^31 + 1
    return Refuse(fault, DecodeStatus::NoMemory, "out of memory");
  BytesToWords(file + kHeaderSize, n, out->words.data());
  return DecodeStatus::Ok;
}

DecodeStatus LoadStream(FileImage* file, StreamImage* out, Fault* fault) {
  if (const DecodeStatus status =
          CheckStream(file->head, file->headSize, file->streamBytes, out, fault);
      status != DecodeStatus::Ok)
    return status;
  const std::uint32_t n = out->header.streamLength;
  const auto words = static_cast<std::size_t>(WordsFor(n));
  if (!file->words.Resize(words)) return Refuse(fault, DecodeStatus::NoMemory, "out of memory");
  // Past the N bytes read: an odd N's missing byte and the spare word read as zero.
  std::memset(file->StreamBytes() + n, 0, 2 * words - n);
  // The words are little-endian in the file; only a big-endian host has to turn them.
  if constexpr (std::endian::native == std::endian::big)
    for (std::size_t i = 0; i < words; ++i)
      file->words[i] = static_cast<std::uint16_t>(file->words[i] >> 8 | file->words[i] << 8);
  out->words.Swap(file->words);
  file->streamBytes = 0;
  return DecodeStatus::Ok;
}

}  // namespace fif
