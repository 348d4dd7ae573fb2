/*
 * Decodes the three planes one after another from a single bit stream, with ten passes over each
 * plane's records. StrictDecode builds a StrictReader, whose constructor checks the header and
 * sets up the record reader, and calls Run only if that left no fault. Run walks the blocks column
 * by column, and Block turns each record into samples, calling itself for the quadrants of a
 * split. They share the StrictDecoded result, whose first fault ends the passes.
 */
#pragma once
// For tests: an independent reading of a file, record by record through the format's
// strict reader (format/record_reader.h) and the block engine (ExtractDomain, Transform,
// ApplyInPlace, PutInto), that also holds the stream to its grammar: no code 3, indices inside the
// domain grid, no record past the stored bytes, stream length exactly the words the records fill,
// the bits after the last record zero.
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/square.h"
#include "format/bits.h"
#include "format/header.h"
#include "format/record_reader.h"

namespace fif::testing {

struct StrictDecoded {
  std::string fault;  // empty when the file is valid
  fif::Header header;
  std::vector<std::uint8_t> planes[3];
};

class StrictReader {
 public:
  StrictReader(const std::vector<std::uint8_t>& file, StrictDecoded* out) : out_(out) {
    if (fif::ReadHeader(file.data(), file.size(), &out->header) != fif::HeaderStatus::Ok) {
      Fail("header");
      return;
    }
    const fif::Header& h = out->header;
    if (file.size() != fif::kHeaderSize + h.streamLength) Fail("file size");
    words_.assign(h.streamLength / 2 + 2, 0);
    BytesToWords(file.data() + fif::kHeaderSize, h.streamLength, words_.data());
    grid_ = fif::DeriveDomainGrid(h.width, h.height, h.range, h.domainStep);
    reader_ = RecordReader(words_.data(), words_.size(), 8ull * h.streamLength, grid_);
  }

  void Run() {
    const fif::Header& h = out_->header;
    std::uint64_t start = 0;
    for (auto& plane : out_->planes) {
      plane.assign(static_cast<std::size_t>(h.width) * h.height, 255);
      // Blocks go into a second buffer, so a Match reads the plane as the previous pass left it,
      // not blocks already rebuilt in this one.
      std::vector<std::uint8_t> target(plane.size());
      for (int pass = 0; pass < 10 && out_->fault.empty(); ++pass) {
        // Each pass rereads the same records; the position after the last pass is where the next
        // plane starts.
        reader_.Seek(start);
        for (unsigned x = 0; x < h.width; x += h.range) {
          for (unsigned y = 0; y < h.height; y += h.range) {
            Square block;
            Block(plane, block, h.range);
            block.PutInto(target.data(), static_cast<std::int16_t>(h.width),
                          static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
          }
        }
        plane.swap(target);
      }
      start = reader_.position();
    }
    if (fif::StreamBytesFor(start) != h.streamLength) Fail("stream length");
    for (std::uint64_t p = start; p < 8ull * h.streamLength; ++p) {
      if (GetBits(words_.data(), words_.size(), p, 1) != 0) Fail("bits after the last record");
    }
  }

 private:
  void Block(const std::vector<std::uint8_t>& source, Square& block, unsigned n) {
    const fif::Header& h = out_->header;
    const auto width = static_cast<std::int16_t>(h.width);
    // Prepared before the read, so that the caller's PutInto has a block of side n even when the
    // record fails.
    block.Prepare(static_cast<std::uint16_t>(n));
    Record r;
    if (!reader_.Read(n, &r)) {
      Fail(reader_.fault().what);
      return;
    }
    if (r.code == fif::Flat) {
      for (unsigned s = 0; s < n * n; ++s) block.data[s] = r.value;
    } else if (r.code == fif::Match) {
      const MatchRecord& m = r.match;
      Square domain;
      domain.ExtractDomain(source.data(), width, static_cast<std::int32_t>(m.i * h.domainStep),
                           static_cast<std::int32_t>(m.j * h.domainStep),
                           static_cast<std::uint16_t>(n), 2);
      block.Transform(domain, m.isometry);
      block.ApplyInPlace(fif::DequantizeScale(m.q), fif::DequantizeOffset(m.sign, m.magnitude));
    } else if (n == 2) {
      // Samples arrive column by column while data is stored by rows: sample 1, at (x, y) = (0,
      // 1), goes to index 1 * 2 + 0 = 2.
      const unsigned at[4] = {0, 2, 1, 3};
      for (unsigned k = 0; k < 4; ++k) block.data[at[k]] = r.samples[k];
    } else {
      const unsigned half = n / 2;
      Square quadrant;
      // d / 2 picks the column and d % 2 the row: with n = 8, quadrant 1 lands at (0, 4) and
      // quadrant 2 at (4, 0).
      for (unsigned d = 0; d < 4 && out_->fault.empty(); ++d) {
        Block(source, quadrant, half);
        quadrant.PutInto(block.data, static_cast<std::int16_t>(n),
                         static_cast<std::int32_t>(d / 2 * half),
                         static_cast<std::int32_t>(d % 2 * half));
      }
    }
  }

  void Fail(const char* what) {
    // Keeps the first fault, since later checks can fail merely as its consequence.
    if (out_->fault.empty()) out_->fault = what;
  }

  StrictDecoded* out_;
  std::vector<std::uint16_t> words_;
  fif::DomainGrid grid_;
  RecordReader reader_{nullptr, 0, 0, {}};
};

inline StrictDecoded StrictDecode(const std::vector<std::uint8_t>& file) {
  StrictDecoded d;
  StrictReader reader(file, &d);
  if (d.fault.empty()) reader.Run();
  return d;
}

}  // namespace fif::testing
