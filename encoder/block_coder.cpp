// The range block coder: one block in, its Flat, Match or Split record out.
#include <initializer_list>
#include <utility>

#include "bits/format.h"
#include "encoder/picture.h"
#include "square/isometry.h"
#include "square/kernels.h"
#include "square/square.h"

namespace {

// The best candidate of a best-match search.
struct Best {
  double error;
  double scale = 0.0;
  double offset = 0.0;
  unsigned isometry = 0;
  std::int32_t i = 0;
  std::int32_t j = 0;
  bool found = false;
};

// Restores the depth on every way out of CodeBlock.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

void Picture::WriteMatch(std::int32_t i, std::int32_t j, unsigned isometry, double scale,
                         double offset) {
  stream.Append(fif::kCodeBits, fif::Match);
  stream.Append(rowBits, static_cast<std::uint16_t>(j));
  stream.Append(colBits, static_cast<std::uint16_t>(i));
  stream.Append(fif::kIsometryBits, static_cast<std::uint16_t>(fif::StoredIsometry(isometry)));
  stream.Append(fif::kScaleBits, fif::QuantizeScale(scale));
  stream.Append(fif::kSignBits, fif::OffsetSign(offset));
  stream.Append(fif::kMagnitudeBits, fif::OffsetMagnitude(offset));
}

void Picture::WriteSplit(const Square& block) {
  stream.Append(fif::kCodeBits, fif::Split);
  const unsigned n = block.side;
  if (n <= 2) {
    // Column by column: top-left, bottom-left, top-right, bottom-right.
    for (unsigned at : {0u, 2u, 1u, 3u}) stream.Append(fif::kSampleBits, block.data[at]);
    if (32 > block.count) Print("\n**Low**\n");
    return;
  }
  const auto h = static_cast<std::uint16_t>(n / 2);
  Square quadrant;
  for (auto [col, row] : {std::pair{0, 0}, {0, h}, {h, 0}, {h, h}}) {
    quadrant.ExtractRange(block.data, static_cast<std::int16_t>(n), col, row, h);
    CodeBlock(quadrant);
  }
}

void Picture::CodeBlock(const Square& block) {
  DepthGuard guard(blockDepth);
  const unsigned level = static_cast<unsigned>(blockDepth - 1);

  Square variants[kIsometryCount];
  variants[0].CopyFrom(block);
  // The start value threshold + 1000.0 lies above the threshold only while 1000 is not
  // lost in rounding; for thresholds near 2^63 and above, or infinite, it equals the
  // threshold, so a block without any candidate is told by `found`, not by its error.
  Best best{threshold + 1000.0};

  if (variants[0].variance == 0.0) {
    stream.Append(fif::kCodeBits, fif::Flat);
    stream.Append(fif::kSampleBits, static_cast<std::uint16_t>(block.mean));
    Print("\n**2**\n");
    return;
  }
  for (unsigned k = 1; k < kIsometryCount; ++k) variants[k].Transform(variants[0], k);

  const Kernels& kernels = GetKernels();
  const unsigned count = block.count;
  for (std::int32_t i = 0; i < domainCols; ++i) {
    for (std::int32_t j = 0; j < domainRows; ++j) {
      const Square& d = domainCache.Fetch(level, i, j, block.side);
      for (unsigned k = 0; k < kIsometryCount; ++k) {
        double s, o;
        if (!variants[k].Fit(d, s, o)) continue;
        const double e =
            static_cast<double>(kernels.mapError(d.data, variants[k].data, count, s, o)) / count;
        if (bestMatch == 0) {
          if (e <= threshold) {
            WriteMatch(i, j, k, s, o);
            return;
          }
        } else if (e < best.error) {
          best = {e, s, o, k, i, j, true};
        }
      }
    }
  }
  if (bestMatch != 0 && best.found && best.error <= threshold) {
    WriteMatch(best.i, best.j, best.isometry, best.scale, best.offset);
    return;
  }
  WriteSplit(block);
}
