#pragma once
// The block records of a stream, written field by field in the order the format fixes.
// `Out` is anything with Append(width, value): the coders' StreamBuffer, the tests'
// StreamBuilder. Every writer of records goes through these, so the field order lives
// in one place.
#include <cstdint>

#include "format/format.h"

namespace fif {

// A Match record's fields as the file stores them.
struct MatchRecord {
  std::uint16_t i = 0;         // domain column index
  std::uint16_t j = 0;         // domain row index
  std::uint16_t isometry = 0;  // as stored: applied to the domain by the decoder
  std::uint16_t q = 0;
  std::uint16_t sign = 0;
  std::uint16_t magnitude = 0;
};

template <typename Out>
void AppendFlat(Out& out, std::uint8_t value) {
  out.Append(kCodeBits, Flat);
  out.Append(kSampleBits, value);
}

// A Split of side above 2; the four quadrant records follow.
template <typename Out>
void AppendSplit(Out& out) {
  out.Append(kCodeBits, Split);
}

// A Split of side 2 with its samples in stream order, column by column: (x, y) = (0,0)
// (0,1) (1,0) (1,1).
template <typename Out>
void AppendRawSplit(Out& out, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  out.Append(kCodeBits, Split);
  for (std::uint8_t v : {a, b, c, d}) out.Append(kSampleBits, v);
}

// A Match with the grid's index widths.
template <typename Out>
void AppendMatch(Out& out, unsigned rowBits, unsigned colBits, const MatchRecord& m) {
  out.Append(kCodeBits, Match);
  out.Append(rowBits, m.j);
  out.Append(colBits, m.i);
  out.Append(kIsometryBits, m.isometry);
  out.Append(kScaleBits, m.q);
  out.Append(kSignBits, m.sign);
  out.Append(kMagnitudeBits, m.magnitude);
}

}  // namespace fif
