/*
 * Turns the bit stream into one record per Read: Field takes the bits and moves the position, so
 * the order of its calls is the stream's layout. A refusal leaves the position after the fields
 * already taken, and the output record partly filled.
 */
#include "format/record_reader.h"

#include "format/bits.h"

namespace fif {

std::uint16_t RecordReader::Field(unsigned width) {
  const std::uint16_t v = GetBits(words_, wordCount_, position_, width);
  position_ += width;
  return v;
}

bool RecordReader::Refuse(const char* what, std::uint64_t start) {
  if (fault_.what == nullptr) fault_ = {what, start};
  return false;
}

bool RecordReader::Read(unsigned side, Record* out) {
  // Kept because Field moves position_; a fault names the bit where the record begins.
  const std::uint64_t start = position_;
  out->code = static_cast<BlockCode>(Field(kCodeBits));
  switch (out->code) {
    case Flat:
      out->value = static_cast<std::uint8_t>(Field(kSampleBits));
      break;
    case Match: {
      if (grid_.domainCols < 1 || grid_.domainRows < 1)
        return Refuse("Match without a domain grid", start);
      MatchRecord& m = out->match;
      m.j = Field(grid_.rowBits);
      m.i = Field(grid_.colBits);
      m.isometry = Field(kIsometryBits);
      m.q = Field(kScaleBits);
      m.sign = Field(kSignBits);
      m.magnitude = Field(kMagnitudeBits);
      if (m.i >= grid_.domainCols || m.j >= grid_.domainRows)
        return Refuse("domain index outside the grid", start);
      break;
    }
    case Split:
      if (side < 2) return Refuse("Split of a single sample", start);
      if (side == 2)
        for (std::uint8_t& s : out->samples) s = static_cast<std::uint8_t>(Field(kSampleBits));
      break;
    default:
      return Refuse("code 3", start);
  }
  // Comes last because reads past the words give zeros; a record ending exactly at endBit passes.
  if (position_ > endBit_) return Refuse("record past the end of the stream", start);
  return true;
}

}  // namespace fif
