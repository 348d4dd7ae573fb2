#include "decoder/stream_image.h"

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

DecodeStatus LoadStream(const std::uint8_t* file, std::size_t size, StreamImage* out,
                        Fault* fault) {
  Header h;
  if (const DecodeStatus status = CheckHeader(file, size, &h, fault); status != DecodeStatus::Ok)
    return status;
  if (h.streamLength > size - kHeaderSize)
    return Refuse(fault, DecodeStatus::BadFormat, "stream length beyond the end of the file");

  out->header = h;
  out->grid = DeriveDomainGrid(h.width, h.height, h.range, h.domainStep);
  const std::uint64_t wordCount = (std::uint64_t{h.streamLength} + 1) / 2;
  out->streamBits = 16 * wordCount;
  // Every top-level block takes at least a Flat record's bits; a stream too short for
  // that is refused before its words, or anything else, are allocated.
  if (3 * BlocksPerPlane(h) * kFlatBits > out->streamBits)
    return Refuse(fault, DecodeStatus::BadFormat, "stream ends before the last record");
  if (!out->words.AssignZeros(static_cast<std::size_t>(wordCount + 1)))  // at most 2^31 + 1
    return Refuse(fault, DecodeStatus::NoMemory, "out of memory");
  BytesToWords(file + kHeaderSize, h.streamLength, out->words.data());
  return DecodeStatus::Ok;
}

}  // namespace fif
