#pragma once
// The strict reading of a stream's block records, one at a time, for the readers that
// hold a stream to its grammar without the decoder: the rate-distortion coder's test
// decoder and the encoder's fuzz target. The decoder's own two readers (the record
// list and the re-parsing reference) are the format's definition and stay separate.
#include <cstddef>
#include <cstdint>

#include "format/header.h"
#include "format/records.h"
#include "format/status.h"

namespace fif {

struct Record {
  BlockCode code = Flat;
  std::uint8_t value = 0;        // Flat
  std::uint8_t samples[4] = {};  // a Split of side 2, in stream order
  MatchRecord match;             // Match
};

class RecordReader {
 public:
  // Records must end at or before `endBit`; words past `wordCount` read as zero.
  RecordReader(const std::uint16_t* words, std::size_t wordCount, std::uint64_t endBit,
               const DomainGrid& grid)
      : words_(words), wordCount_(wordCount), endBit_(endBit), grid_(grid) {}

  // Reads the record of a block of side `side` (a Split of side above 2 is only its
  // code; the quadrants' records follow). False for a record the format refuses: code
  // 3, a Split of a single sample, a Match where the grid has no position or with an
  // index outside it, a record ending past endBit. The first refusal is kept in fault().
  bool Read(unsigned side, Record* out);

  std::uint64_t position() const { return position_; }
  void Seek(std::uint64_t position) { position_ = position; }
  const Fault& fault() const { return fault_; }

 private:
  std::uint16_t Field(unsigned width);
  bool Refuse(const char* what, std::uint64_t start);

  const std::uint16_t* words_;
  std::size_t wordCount_;
  std::uint64_t endBit_;
  DomainGrid grid_;
  std::uint64_t position_ = 0;
  Fault fault_;
};

}  // namespace fif
