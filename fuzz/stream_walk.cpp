#include "fuzz/stream_walk.h"

#include "format/bits.h"
#include "format/format.h"

namespace fif::fuzz {
namespace {

struct Walker {
  const std::uint16_t* words;
  std::size_t wordCount;
  fif::DomainGrid grid;
  WalkResult result;

  unsigned Read(unsigned width) {
    const unsigned v = GetBits(words, wordCount, result.bits, width);
    result.bits += width;
    return v;
  }

  bool Fault(const std::string& what) {
    if (result.fault.empty()) result.fault = what + " at bit " + std::to_string(result.bits);
    return false;
  }

  bool Block(unsigned side) {
    switch (Read(fif::kCodeBits)) {
      case fif::Flat:
        Read(fif::kSampleBits);
        return true;
      case fif::Match: {
        if (grid.domainCols < 1 || grid.domainRows < 1) return Fault("Match without a domain grid");
        const unsigned j = Read(grid.rowBits), i = Read(grid.colBits);
        Read(fif::kIsometryBits);
        const unsigned q = Read(fif::kScaleBits);
        Read(fif::kSignBits + fif::kMagnitudeBits);
        ++result.matches;
        if (i >= static_cast<unsigned>(grid.domainCols) ||
            j >= static_cast<unsigned>(grid.domainRows))
          return Fault("domain index outside the grid");
        if (q > 125) return Fault("scale the coder cannot produce");
        return true;
      }
      case fif::Split:
        if (side < 2) return Fault("Split of a single sample");
        if (side == 2) {
          for (int s = 0; s < 4; ++s) Read(fif::kSampleBits);
          return true;
        }
        for (int q = 0; q < 4; ++q)
          if (!Block(side / 2)) return false;
        return true;
      default:
        return Fault("code 3");
    }
  }
};

}  // namespace

WalkResult WalkStream(const std::uint16_t* words, std::size_t wordCount, const fif::Header& h) {
  Walker w{words, wordCount, fif::DeriveDomainGrid(h.width, h.height, h.range, h.domainStep), {}};
  for (int plane = 0; plane < 3; ++plane)
    for (unsigned x = 0; x < h.width; x += h.range)
      for (unsigned y = 0; y < h.height; y += h.range)
        if (!w.Block(h.range)) return w.result;
  return w.result;
}

}  // namespace fif::fuzz
