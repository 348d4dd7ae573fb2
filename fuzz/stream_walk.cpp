/*
 * Reads the records in stream order, going down into the four quarters of a Split, and stops at
 * the first fault with the counts reached so far.
 */
#include "fuzz/stream_walk.h"

#include "format/record_reader.h"

namespace fif::fuzz {
namespace {

struct Walker {
  RecordReader reader;
  WalkResult result;

  bool Fault(const char* what, std::uint64_t bit) {
    if (result.fault.empty()) result.fault = std::string(what) + " at bit " + std::to_string(bit);
    return false;
  }

  bool Block(unsigned side) {
    // Kept before Read moves on, so that a scale fault names the record's first bit.
    const std::uint64_t start = reader.position();
    Record r;
    const bool read = reader.Read(side, &r);
    result.bits = reader.position();
    if (!read) return Fault(reader.fault().what, reader.fault().bit);
    if (r.code == Match) {
      ++result.matches;
      if (r.match.q > 125) return Fault("scale the coder cannot produce", start);
    }
    // A Split at side 2 has no child blocks to visit.
    if (r.code == Split && side > 2) {
      for (int q = 0; q < 4; ++q)
        if (!Block(side / 2)) return false;
    }
    return true;
  }
};

}  // namespace

WalkResult WalkStream(const std::uint16_t* words, std::size_t wordCount, const fif::Header& h) {
  Walker w{RecordReader(words, wordCount, 16 * std::uint64_t{wordCount},
                        fif::DeriveDomainGrid(h.width, h.height, h.range, h.domainStep)),
           {}};
  // Blocks run down each column before the next one: 64 x 32 with R 16 gives 4 x 2 blocks per
  // plane, 24 in all.
  for (int plane = 0; plane < 3; ++plane)
    for (unsigned x = 0; x < h.width; x += h.range)
      for (unsigned y = 0; y < h.height; y += h.range)
        if (!w.Block(h.range)) return w.result;
  return w.result;
}

}  // namespace fif::fuzz
