#include "decoder/list_decoder.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "decoder/decoder.h"
#include "dsp/kernels.h"
#include "format/format.h"
#include "format/isometry.h"

namespace fif {
namespace {

// The domain is point-sampled at every second sample of every second row, so a step of
// one domain sample is 2 plane samples across and 2 rows down.
void ApplyMatch(const MatchLeaf& m, const std::uint8_t* source, std::uint8_t* target,
                std::ptrdiff_t width) {
  const double scale = DequantizeScale(m.scale);
  const double offset = DequantizeOffset(m.sign, m.magnitude);
  const IsometryWalk w = WalkOf(m.isometry, m.side, 2, 2 * width);
  const std::uint8_t* from = source + m.domainY * width + m.domainX + w.start;
  std::uint8_t* to = target + m.y * width + m.x;
  const std::ptrdiff_t n = m.side;
  if (n == 2) {  // the most frequent side, worth its own unrolled form
    to[0] = MapSample(from[0], scale, offset);
    to[1] = MapSample(from[w.colStep], scale, offset);
    to[width] = MapSample(from[w.rowStep], scale, offset);
    to[width + 1] = MapSample(from[w.rowStep + w.colStep], scale, offset);
    return;
  }
  for (std::ptrdiff_t r = 0; r < n; ++r, to += width) {
    const std::uint8_t* line = from + r * w.rowStep;
    for (std::ptrdiff_t c = 0; c < n; ++c) to[c] = MapSample(line[c * w.colStep], scale, offset);
  }
}

// At scale K a leaf of side n at (x, y) covers K n samples from (K x, K y), and its
// domain window of side 2 K n starts at (K domainX, K domainY). The format takes the
// first sample of every pair, whose centre lies half a coded sample before the pair's,
// and the coder fitted the maps to that; at scale K the same place is (K - 1) / 2
// samples before the pair's first: one sample for odd K, the mean of two for even K,
// held inside the plane at its top and left edges.
void ApplyScaledMatch(const MatchLeaf& m, const std::uint8_t* source, std::uint8_t* target,
                      std::ptrdiff_t width, std::ptrdiff_t k) {
  const double scale = DequantizeScale(m.scale);
  const double offset = DequantizeOffset(m.sign, m.magnitude);
  const std::ptrdiff_t n = k * m.side;
  const bool pairs = k % 2 == 0;
  const std::ptrdiff_t back = k / 2;  // before the pair's first: (K - 1) / 2, rounded up
  const IsometryMap& iso = kIsometryMaps[m.isometry & 7];
  const std::ptrdiff_t row0 = iso.rowFromLast * (n - 1), col0 = iso.colFromLast * (n - 1);
  const std::ptrdiff_t top = k * m.domainY - back, left = k * m.domainX - back;
  auto at = [](std::ptrdiff_t v) { return v < 0 ? 0 : v; };
  std::uint8_t* to = target + k * (m.y * width + m.x);
  for (std::ptrdiff_t r = 0; r < n; ++r, to += width) {
    for (std::ptrdiff_t c = 0; c < n; ++c) {
      const std::ptrdiff_t i = row0 + iso.rowR * r + iso.rowC * c;
      const std::ptrdiff_t j = col0 + iso.colR * r + iso.colC * c;
      const std::uint8_t* up = source + at(top + 2 * i) * width;
      const std::ptrdiff_t x0 = at(left + 2 * j);
      std::uint8_t v;
      if (pairs) {
        const std::uint8_t* down = source + at(top + 2 * i + 1) * width;
        const std::ptrdiff_t x1 = at(left + 2 * j + 1);
        v = static_cast<std::uint8_t>((up[x0] + up[x1] + down[x0] + down[x1] + 2) / 4);
      } else {
        v = up[x0];
      }
      to[c] = MapSample(v, scale, offset);
    }
  }
}

// Bilinear weights of the second sample for the 2 K positions across a raw block at
// scale K: output sample u has its centre at (u + 0.5) / K in coded samples, between
// the centres 0.5 and 1.5 of the two coded ones, held at the nearer one outside them.
// At K = 1 the weights are 0 and 1: the samples themselves.
struct RawWeights {
  double at[2 * kMaxDecodeScale];

  explicit RawWeights(unsigned scale) {
    for (unsigned u = 0; u < 2 * scale; ++u) {
      const double t = (u + 0.5) / scale - 0.5;
      at[u] = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    }
  }
};

void ApplyRaw(const ConstantLeaf& leaf, std::uint8_t* to, std::ptrdiff_t width, unsigned scale,
              const RawWeights& weights) {
  // Stream order is column by column: (0,0) (0,1) (1,0) (1,1).
  const double topLeft = leaf.samples[0], bottomLeft = leaf.samples[1];
  const double topRight = leaf.samples[2], bottomRight = leaf.samples[3];
  for (unsigned v = 0; v < 2 * scale; ++v, to += width) {
    const double ty = weights.at[v];
    for (unsigned u = 0; u < 2 * scale; ++u) {
      const double tx = weights.at[u];
      const double top = topLeft + tx * (topRight - topLeft);
      const double bottom = bottomLeft + tx * (bottomRight - bottomLeft);
      to[u] = static_cast<std::uint8_t>(top + ty * (bottom - top) + 0.5);
    }
  }
}

void ApplyConstant(const ConstantLeaf& leaf, std::uint8_t* target, std::ptrdiff_t width,
                   unsigned scale, const RawWeights& weights) {
  std::uint8_t* to = target + static_cast<std::ptrdiff_t>(scale) * (leaf.y * width + leaf.x);
  if (leaf.kind == ConstantKind::Raw) {
    if (scale != 1) return ApplyRaw(leaf, to, width, scale, weights);
    to[0] = leaf.samples[0];
    to[width] = leaf.samples[1];
    to[1] = leaf.samples[2];
    to[width + 1] = leaf.samples[3];
    return;
  }
  const std::size_t n = std::size_t{scale} * leaf.side;
  for (std::size_t r = 0; r < n; ++r, to += width) std::memset(to, leaf.samples[0], n);
}

}  // namespace

void DecodePlaneFromList(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                         std::uint32_t width, std::uint32_t height, unsigned passes,
                         unsigned scale) {
  const std::size_t samples = std::size_t{width} * height;
  const RawWeights weights(scale);
  const auto stride = static_cast<std::ptrdiff_t>(width);
  const auto k = static_cast<std::ptrdiff_t>(scale);
  std::memset(plane, 255, samples);
  std::uint8_t* source = plane;
  std::uint8_t* target = work;
  for (unsigned pass = 0; pass < passes; ++pass) {
    // Flat and raw blocks come out the same on every pass, and every pass writes each
    // sample of its target exactly once; after the first two passes both images already
    // hold them, so later passes write only the Match blocks.
    if (pass < 2)
      for (const ConstantLeaf& leaf : records.constants)
        ApplyConstant(leaf, target, stride, scale, weights);
    if (scale == 1)
      for (const MatchLeaf& leaf : records.matches) ApplyMatch(leaf, source, target, stride);
    else
      for (const MatchLeaf& leaf : records.matches)
        ApplyScaledMatch(leaf, source, target, stride, k);
    std::swap(source, target);
  }
  if (source != plane) std::memcpy(plane, source, samples);
}

}  // namespace fif
