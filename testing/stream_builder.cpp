/*
 * Builds streams field by field for tests, and draws random ones. Field appends bits to words_ at
 * pos_, and the record methods pass the builder itself to the append functions, so the order of
 * calls is the order in the stream. File then joins the header and the words without changing the
 * builder. RandomValidFile drives the same methods from a generator.
 */
#include "testing/stream_builder.h"

#include <algorithm>
#include <cstdlib>

#include "format/bits.h"
#include "format/records.h"

namespace fif::testing {

StreamBuilder::StreamBuilder(std::uint16_t width, std::uint16_t height, std::uint16_t range,
                             std::uint8_t domainStep) {
  header_.width = width;
  header_.height = height;
  header_.range = range;
  header_.domainStep = domainStep;
  grid_ = DeriveDomainGrid(width, height, range, domainStep);
}

// The check ends at width 16 because a 16-bit value fits any field that wide.
StreamBuilder& StreamBuilder::Field(unsigned width, std::uint16_t value) {
  // A value wider than its field would damage the field before it.
  if (width < 16 && (value >> width) != 0) std::abort();
  // Keeps at least one zero word beyond the field's end: at pos_ 30 a 5-bit field ends in the
  // third word, and 35 / 16 + 2 gives four.
  words_.resize(std::max<std::size_t>(words_.size(), (pos_ + width) / 16 + 2), 0);
  PutBits(words_.data(), pos_, width, value);
  pos_ += width;
  return *this;
}

StreamBuilder& StreamBuilder::Flat(std::uint8_t value) {
  AppendFlat(*this, value);
  return *this;
}

StreamBuilder& StreamBuilder::Raw(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  AppendRawSplit(*this, a, b, c, d);
  return *this;
}

StreamBuilder& StreamBuilder::Split() {
  AppendSplit(*this);
  return *this;
}

StreamBuilder& StreamBuilder::Match(std::uint32_t i, std::uint32_t j, unsigned isometry, unsigned q,
                                    unsigned sign, unsigned magnitude) {
  AppendMatch(*this, grid_.rowBits, grid_.colBits,
              {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j),
               static_cast<std::uint16_t>(isometry), static_cast<std::uint16_t>(q),
               static_cast<std::uint16_t>(sign), static_cast<std::uint16_t>(magnitude)});
  return *this;
}

// The length comes from pos_, since words_ also holds spare words.
std::vector<std::uint8_t> StreamBuilder::File() const {
  return File(StreamBytesFor(pos_));
}

// Only the header copy takes streamLength, so it may disagree with the fields appended.
std::vector<std::uint8_t> StreamBuilder::File(std::uint32_t streamLength) const {
  Header h = header_;
  h.streamLength = streamLength;
  return FileBytes(h, words_.data(), words_.size());
}

namespace {

// Halving the side bounds the recursion: side 1 never splits, and side 2 takes a raw record
// instead. Where the grid has no domains, case 1 falls through to the default, which at side 1 is
// a flat block.
void RandomBlock(std::mt19937& rng, StreamBuilder& b, unsigned side) {
  const DomainGrid& g = b.grid();
  const bool canMatch = g.domainCols >= 1 && g.domainRows >= 1;
  // n must be at least 1, as n - 1 would wrap at 0; canMatch ensures this for the domain counts.
  auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
  switch (pick(side == 1 ? 2 : 3)) {
    case 0:
      b.Flat(static_cast<std::uint8_t>(pick(256)));
      return;
    case 1:
      if (canMatch) {
        // The last positions are drawn often: they are where a window meets the edge.
        const auto i = pick(2) ? static_cast<unsigned>(g.domainCols) - 1 : pick(g.domainCols);
        const auto j = pick(2) ? static_cast<unsigned>(g.domainRows) - 1 : pick(g.domainRows);
        b.Match(i, j, pick(8), pick(128), pick(2), pick(256));
        return;
      }
      [[fallthrough]];
    default:
      if (side == 1) {
        b.Flat(static_cast<std::uint8_t>(pick(256)));
      } else if (side == 2) {
        b.Raw(static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)),
              static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)));
      } else {
        b.Split();
        for (int q = 0; q < 4; ++q) RandomBlock(rng, b, side / 2);
      }
  }
}

}  // namespace

std::vector<std::uint8_t> RandomValidFile(std::mt19937& rng, std::uint16_t width,
                                          std::uint16_t height, std::uint16_t range,
                                          std::uint8_t domainStep) {
  StreamBuilder b(width, height, range, domainStep);
  // Blocks go down each column before moving right. Width 20 with range 8 starts columns at 0, 8
  // and 16, the last reaching past the edge. A range of 0 would never end.
  for (int plane = 0; plane < 3; ++plane)
    for (unsigned x = 0; x < width; x += range)
      for (unsigned y = 0; y < height; y += range) RandomBlock(rng, b, range);
  return b.File();
}

}  // namespace fif::testing
