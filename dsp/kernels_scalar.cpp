/*
 * Plain C++ versions of the block-matching routines, gathered at the end into one function table
 * that callers reach through ScalarKernels. Domain samples are extracted with their sum and
 * squares, dotted against range blocks, and the dots are turned into a scale and offset by one
 * least-squares fit that the batch versions also call. The error routines then measure how well a
 * fitted map reproduces the range. Screening and sketch scoring are thin adapters over shared
 * templates or helpers, and no routine keeps state between calls.
 */
#include <cstddef>

#include "dsp/kernels.h"
#include "dsp/map_walk.h"
#include "dsp/screen.h"
#include "dsp/screen_tile.h"
#include "dsp/sketch.h"

namespace fif {

namespace {

void ExtractDomainScalar(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                         std::int32_t row, unsigned side, unsigned factor, std::uint8_t* out,
                         std::uint32_t* sum, std::uint64_t* squares) {
  std::uint32_t total = 0;
  std::uint64_t q = 0;
  // Taking one sample per step skips the pixels between; nothing is averaged. Widening before the
  // multiply keeps large planes from overflowing the offset.
  const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(width) * factor;
  const std::uint8_t* line = plane + static_cast<std::ptrdiff_t>(row) * width + col;
  for (unsigned i = 0; i < side; ++i, line += rowStep) {
    for (unsigned j = 0; j < side; ++j) {
      const std::uint8_t v = line[j * factor];
      *out++ = v;
      total += v;
      q += static_cast<std::uint64_t>(v) * v;
    }
  }
  *sum = total;
  *squares = q;
}

std::uint64_t DotScalar(const std::uint8_t* a, const std::uint8_t* b, unsigned count) {
  std::uint64_t p = 0;
  for (unsigned i = 0; i < count; ++i) p += static_cast<std::uint32_t>(a[i]) * b[i];
  return p;
}

void Dot8WideScalar(const std::int16_t* blocks, const std::uint8_t* b, unsigned count,
                    std::uint32_t out[8]) {
  for (unsigned k = 0; k < 8; ++k) {
    const std::int16_t* a = blocks + k * count;
    std::uint32_t p = 0;
    // Negative block values wrap modulo 2^32, and so does the sum, so the bits match signed
    // arithmetic: -1 * 200 + 1 * 300 still ends at 100.
    for (unsigned i = 0; i < count; ++i) p += static_cast<std::uint32_t>(a[i]) * b[i];
    out[k] = p;
  }
}

bool FitScalar(std::uint64_t dot, unsigned count, std::uint32_t rangeSum, std::uint32_t domainSum,
               double domainSpread, double domainMean, double* scale, double* offset) {
  double s;
  double o;
  // A zero spread would divide by zero below, so the slope is fixed at 0.
  if (domainSpread == 0.0) {
    s = 0.0;
    o = domainMean;
  } else {
    const double n = static_cast<double>(count);
    // Multiplied in 64 bits, since two 32-bit sums can overflow 32.
    const double sums = static_cast<double>(static_cast<std::uint64_t>(rangeSum) * domainSum);
    // Example: range 1 1 5 5 on domain 0 0 2 2 has dot 20 and sums 12 and 4. With spread 16, s =
    // (20 * 4 - 48) / 16 = 2 and o = (12 - 2 * 4) / 4 = 1.
    s = (static_cast<double>(dot) * n - sums) / domainSpread;
    const double above = static_cast<double>(rangeSum) - s * static_cast<double>(domainSum);
    const double inverse = ExactInverse(count);
    o = inverse != 0.0 ? above * inverse : above / n;
  }
  *scale = s;
  *offset = o;
  // Written so that NaN fails every comparison.
  return s >= 0.0 && s <= 3.0 && o >= -255.0 && o <= 255.0;
}

// Results stay at their block's index. Unwanted slots are left unwritten, while rejected ones are
// written but have their bit clear.
unsigned Fit8Scalar(const std::uint32_t dots[8], unsigned wanted, unsigned count,
                    std::uint32_t rangeSum, std::uint32_t domainSum, double domainSpread,
                    double domainMean, double scales[8], double offsets[8]) {
  unsigned accepted = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if ((wanted >> k & 1) == 0) continue;
    const bool ok = FitScalar(dots[k], count, rangeSum, domainSum, domainSpread, domainMean,
                              &scales[k], &offsets[k]);
    accepted |= static_cast<unsigned>(ok) << k;
  }
  return accepted;
}

void FitHitsScalar(const FitInput& in, const screen::Hit* hits, unsigned n, FittedHit* out) {
  for (unsigned h = 0; h < n; ++h) {
    const screen::Hit& hit = hits[h];
    // The output slot of a flat hit is left untouched, so readers must check the mask first.
    if (hit.mask == screen::kFlat) continue;
    const std::size_t e = hit.entry;
    FittedHit& f = out[h];
    f.accepted = 0;
    unsigned j = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((hit.mask >> k & 1) == 0) continue;
      const bool ok = FitScalar(hit.dots[k], in.count, in.rangeSum, in.sums[e], in.spreads[e],
                                in.means[e], &f.scales[j], &f.offsets[j]);
      // Fits are packed, so accepted bits follow slot j, not k. Mask 0b10010 fills slots 0 and 1
      // with isometries 1 and 4; if only the latter passes, accepted is 0b10.
      f.isometries[j] = static_cast<std::uint8_t>(k);
      f.accepted |= static_cast<unsigned>(ok) << j;
      ++j;
    }
  }
}

std::uint64_t MapErrorScalar(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                             double scale, double offset) {
  std::uint64_t e = 0;
  for (unsigned i = 0; i < count; ++i) {
    const int d = static_cast<int>(range[i]) - MapSample(domain[i], scale, offset);
    e += static_cast<std::uint64_t>(d * d);
  }
  return e;
}

std::uint64_t MapErrorWithinScalar(const std::uint8_t* domain, const std::uint8_t* range,
                                   unsigned count, double scale, double offset, std::uint64_t limit,
                                   const MapOrder*) {
  const std::uint64_t e = MapErrorScalar(domain, range, count, scale, offset);
  // Every error over the limit becomes limit + 1: with limit 100, 250 returns 101. The largest
  // 64-bit limit cannot wrap, because no error exceeds it.
  return e <= limit ? e : limit + 1;
}

unsigned ScreenScalar(const screen::Input& in, std::size_t first, std::size_t last,
                      screen::Hit* hits, unsigned capacity) {
  return screen::Scan(in, first, last, hits, capacity, Dot8WideScalar);
}

void ScreenTileScalar(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                      std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts) {
  screen::ScanTile(ins, ranges, first, last, hits, stride, counts, Dot8WideScalar);
}

bool ScoreSketchesScalar(const sketch::Tile& tile, const sketch::Query& query, float out[64]) {
  return sketch::ScoreTile(tile, query, out);
}

}  // namespace

const Kernels& ScalarKernels() {
  // Entries are positional and must follow the field order of Kernels. The static is built once,
  // so the returned reference stays valid.
  static const Kernels table = {"scalar",
                                ExtractDomainScalar,
                                DotScalar,
                                Dot8WideScalar,
                                FitScalar,
                                Fit8Scalar,
                                FitHitsScalar,
                                MapErrorScalar,
                                MapErrorWithinScalar,
                                WalkWith<MapErrorWithinScalar>,
                                ScreenScalar,
                                ScreenTileScalar,
                                ScoreSketchesScalar};
  return table;
}

}  // namespace fif
