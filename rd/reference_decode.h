/*
 * Rebuilds a file's three planes, or names the first fault found. StrictDecode constructs a
 * StrictReader, which loads the header, words and domain grid, and calls Run only if that raised
 * no fault. Run takes each plane through up to ten passes over the same records, each pass reading
 * its domains from the image before it. Faults are noted in the shared result, where the pass and
 * quadrant loops look to stop.
 */
#pragma once
// For tests: an independent reading of a file, record by record through GetBits and
// the block engine (ExtractDomain, Transform, ApplyInPlace, PutInto), that also holds
// the stream to its grammar: no code 3, indices inside the domain grid, no record
// past the stored bytes, stream length exactly the words the records fill, the bits
// after the last record zero.
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/square.h"
#include "format/bits.h"
#include "format/header.h"

namespace fif::testing {

// After a fault the planes may be empty or half rebuilt, so look at `fault` first.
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
  }

  void Run() {
    const fif::Header& h = out_->header;
    // First bit of the plane's records: each pass rewinds to it, and where the last pass ends the
    // next plane begins.
    std::uint64_t start = 0;
    for (auto& plane : out_->planes) {
      plane.assign(static_cast<std::size_t>(h.width) * h.height, 255);
      std::vector<std::uint8_t> target(plane.size());
      for (int pass = 0; pass < 10 && out_->fault.empty(); ++pass) {
        pos_ = start;
        // Blocks are stored column by column, top to bottom, so x is the outer loop.
        for (unsigned x = 0; x < h.width; x += h.range) {
          for (unsigned y = 0; y < h.height; y += h.range) {
            Square block;
            Block(plane, block, h.range);
            block.PutInto(target.data(), static_cast<std::int16_t>(h.width),
                          static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
          }
        }
        // Swapped only after a full pass, so no block reads samples rebuilt in the same pass.
        plane.swap(target);
      }
      start = pos_;
    }
    if (fif::StreamBytesFor(pos_) != h.streamLength) Fail("stream length");
    for (std::uint64_t p = pos_; p < 8ull * h.streamLength; ++p) {
      if (Get(1) != 0) Fail("bits after the last record");
    }
  }

 private:
  std::uint16_t Get(unsigned width) {
    if (pos_ + width > 8ull * out_->header.streamLength) Fail("record past the stream");
    const std::uint16_t v = GetBits(words_.data(), words_.size(), pos_, width);
    pos_ += width;
    return v;
  }

  void Block(const std::vector<std::uint8_t>& source, Square& block, unsigned n) {
    const fif::Header& h = out_->header;
    const auto width = static_cast<std::int16_t>(h.width);
    block.Prepare(static_cast<std::uint16_t>(n));
    const unsigned code = Get(2);
    if (code == fif::Flat) {
      const auto v = static_cast<std::uint8_t>(Get(8));
      for (unsigned s = 0; s < n * n; ++s) block.data[s] = v;
    } else if (code == fif::Match) {
      // Declarators are evaluated in order, so the fields are read as stored, row index before
      // column; as arguments of one call their order would be unspecified.
      const unsigned j = Get(grid_.rowBits), i = Get(grid_.colBits), k = Get(3), q = Get(7);
      const unsigned sign = Get(1), magnitude = Get(8);
      // An index field can hold numbers beyond the grid: 7 bits reach 127 where a grid has, say,
      // 100 columns.
      if (static_cast<std::int32_t>(i) >= grid_.domainCols ||
          static_cast<std::int32_t>(j) >= grid_.domainRows) {
        Fail("domain index");
        return;
      }
      Square domain;
      domain.ExtractDomain(source.data(), width, static_cast<std::int32_t>(i * h.domainStep),
                           static_cast<std::int32_t>(j * h.domainStep),
                           static_cast<std::uint16_t>(n), 2);
      block.Transform(domain, k);
      block.ApplyInPlace(fif::DequantizeScale(q), fif::DequantizeOffset(sign, magnitude));
    } else if (code == fif::Split && n == 2) {
      // Column order, like the quadrants: top left, bottom left, top right, bottom right of the
      // row-major block.
      for (unsigned at : {0u, 2u, 1u, 3u}) block.data[at] = static_cast<std::uint8_t>(Get(8));
    } else if (code == fif::Split && n > 2) {
      const unsigned half = n / 2;
      Square quadrant;
      // For n = 8, d = 1 lands at x 0, y 4 and d = 2 at x 4, y 0.
      for (unsigned d = 0; d < 4 && out_->fault.empty(); ++d) {
        Block(source, quadrant, half);
        quadrant.PutInto(block.data, static_cast<std::int16_t>(n),
                         static_cast<std::int32_t>(d / 2 * half),
                         static_cast<std::int32_t>(d % 2 * half));
      }
    } else {
      Fail("block code");
    }
  }

  // Keeps the first fault, since later ones may merely follow from it; the caller runs on.
  void Fail(const char* what) {
    if (out_->fault.empty()) out_->fault = what;
  }

  StrictDecoded* out_;
  std::vector<std::uint16_t> words_;
  fif::DomainGrid grid_;
  std::uint64_t pos_ = 0;
};

inline StrictDecoded StrictDecode(const std::vector<std::uint8_t>& file) {
  StrictDecoded d;
  StrictReader reader(file, &d);
  if (d.fault.empty()) reader.Run();
  return d;
}

}  // namespace fif::testing
