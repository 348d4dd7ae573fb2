/*
 * Walks the record stream once, depth first, and turns it into lists of leaves or, without an
 * output, just checks it. ParseRecords drives one Parser over the three planes, and its bit
 * position runs on from each to the next with no alignment between them. A Split record leads
 * Block through Quadrants back into Block at half the side. The first failure sets the fault and
 * the status, and the false result unwinds every level, so nothing is read after it.
 */
#include "decoder/records.h"

#include "format/bits.h"

namespace fif {
namespace {

class Parser {
 public:
  Parser(const StreamImage& stream, Fault* fault) : s_(stream), fault_(fault) {}

  // One record of side n whose top-left sample is (x, y), quadrants included.
  bool Block(std::uint16_t x, std::uint16_t y, unsigned n, PlaneRecords* out) {
    const std::uint64_t start = pos_;
    switch (Read(kCodeBits)) {
      case Flat: {
        ConstantLeaf leaf{x, y, static_cast<std::uint8_t>(n), ConstantKind::Flat, {}};
        leaf.samples[0] = static_cast<std::uint8_t>(Read(kSampleBits));
        // The end is checked before the leaf is kept, so values read past the stream never reach
        // the list.
        return Ends(start) && Keep(out == nullptr ? nullptr : &out->constants, leaf);
      }
      case Match:
        return MatchRecord(x, y, n, start, out);
      case Split:
        // At side 2 the quadrants are single samples without codes of their own, so the record is
        // 2 + 4 x 8 = 34 bits.
        if (n == 2) {
          ConstantLeaf leaf{x, y, 2, ConstantKind::Raw, {}};
          for (std::uint8_t& v : leaf.samples) v = static_cast<std::uint8_t>(Read(kSampleBits));
          return Ends(start) && Keep(out == nullptr ? nullptr : &out->constants, leaf);
        }
        if (n < 2) return Fail("Split record at side 1", start);
        return Ends(start) && Quadrants(x, y, n / 2, out);
      default:
        return Fail("record with code 3", start);
    }
  }

  std::uint64_t Position() const { return pos_; }
  DecodeStatus Status() const { return status_; }

 private:
  bool MatchRecord(std::uint16_t x, std::uint16_t y, unsigned n, std::uint64_t start,
                   PlaneRecords* out) {
    const std::uint32_t j = Read(s_.grid.rowBits);
    const std::uint32_t i = Read(s_.grid.colBits);
    MatchLeaf leaf{};
    leaf.x = x;
    leaf.y = y;
    leaf.side = static_cast<std::uint8_t>(n);
    leaf.isometry = static_cast<std::uint8_t>(Read(kIsometryBits));
    leaf.scale = static_cast<std::uint8_t>(Read(kScaleBits));
    leaf.sign = static_cast<std::uint8_t>(Read(kSignBits));
    leaf.magnitude = static_cast<std::uint8_t>(Read(kMagnitudeBits));
    // Checked before the indices, so a Match cut short is reported as cut and not as outside the
    // grid.
    if (!Ends(start)) return false;
    // The comparison is signed, so a count of zero or less refuses even index 0.
    if (std::int64_t{i} >= s_.grid.domainCols || std::int64_t{j} >= s_.grid.domainRows)
      return Fail("Match domain index outside the domain grid", start);
    // Inside the grid the window lies inside the plane, so both fit 16 bits.
    leaf.domainX = static_cast<std::uint16_t>(i * s_.header.domainStep);
    leaf.domainY = static_cast<std::uint16_t>(j * s_.header.domainStep);
    return out == nullptr || out->matches.Push(leaf) || NoMemory();
  }

  bool Quadrants(std::uint16_t x, std::uint16_t y, unsigned h, PlaneRecords* out) {
    const auto xh = static_cast<std::uint16_t>(x + h);
    const auto yh = static_cast<std::uint16_t>(y + h);
    // Down first, then across: a side-8 block at (0, 0) reads (0, 0), (0, 4), (4, 0), (4, 4). The
    // order is the stream's and cannot be changed.
    return Block(x, y, h, out) && Block(x, yh, h, out) && Block(xh, y, h, out) &&
           Block(xh, yh, h, out);
  }

  std::uint32_t Read(unsigned width) {
    const std::uint32_t v = GetBits(s_.words.data(), s_.words.size(), pos_, width);
    pos_ += width;
    return v;
  }

  // The record that began at `start` ends inside the stream.
  bool Ends(std::uint64_t start) {
    // Ending exactly at the limit is allowed.
    if (pos_ > s_.streamBits) return Fail("record ends beyond the stream", start);
    if (pos_ > kMaxRecordBits) return Fail("records pass bit 2^32, the format's limit", start);
    return true;
  }

  bool Keep(PodArray<ConstantLeaf>* list, const ConstantLeaf& leaf) {
    return list == nullptr || list->Push(leaf) || NoMemory();
  }

  bool Fail(const char* what, std::uint64_t bit) {
    fault_->what = what;
    fault_->bit = bit;
    status_ = DecodeStatus::BadFormat;
    return false;
  }

  bool NoMemory() {
    fault_->what = "out of memory";
    fault_->bit = kNoFaultBit;
    status_ = DecodeStatus::NoMemory;
    return false;
  }

  const StreamImage& s_;
  Fault* fault_;
  std::uint64_t pos_ = 0;
  DecodeStatus status_ = DecodeStatus::Ok;
};

}  // namespace

// Leaves are appended and the lists are not cleared, so `out` should come in empty; after a
// failure it holds the leaves parsed so far.
DecodeStatus ParseRecords(const StreamImage& stream, RecordList* out, Fault* fault) {
  const Header& h = stream.header;
  Parser parser(stream, fault);
  for (int p = 0; p < 3; ++p) {
    PlaneRecords* plane = out == nullptr ? nullptr : &out->planes[p];
    if (plane != nullptr) plane->firstBit = parser.Position();
    // Blocks also run down each column. For 12 x 8 at R 4 with Flat records only, the planes start
    // at bits 0, 60 and 120.
    for (unsigned x = 0; x < h.width; x += h.range)
      for (unsigned y = 0; y < h.height; y += h.range)
        if (!parser.Block(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), h.range,
                          plane))
          return parser.Status();
    if (plane != nullptr) plane->endBit = parser.Position();
  }
  return DecodeStatus::Ok;
}

}  // namespace fif
