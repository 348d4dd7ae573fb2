#include "decoder/list_decoder.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "format/format.h"
#include "dsp/kernels.h"

namespace fif {
namespace {

// Where the samples of an isometry's result come from, in the previous pass's image:
// result sample (r, c) is at start + r * rowStep + c * colStep from the window's first
// sample. The domain is point-sampled at every second sample of every second row, so a
// step of one domain sample is 2 plane samples across and 2 rows down.
struct Walk {
  std::ptrdiff_t start, rowStep, colStep;
};

Walk PlaneWalk(unsigned isometry, unsigned side, std::ptrdiff_t width) {
  const std::ptrdiff_t last = 2 * (static_cast<std::ptrdiff_t>(side) - 1);
  const std::ptrdiff_t across = 2;
  const std::ptrdiff_t down = 2 * width;
  switch (isometry) {
    case 1:
      return {last, down, -across};
    case 2:
      return {last * width, -down, across};
    case 3:
      return {last, -across, down};
    case 4:
      return {last * width + last, -down, -across};
    case 5:
      return {last * width, across, -down};
    case 6:
      return {0, across, down};
    case 7:
      return {last * width + last, -across, -down};
    default:
      return {0, down, across};
  }
}

void ApplyMatch(const MatchLeaf& m, const std::uint8_t* source, std::uint8_t* target,
                std::ptrdiff_t width) {
  const double scale = DequantizeScale(m.scale);
  const double offset = DequantizeOffset(m.sign, m.magnitude);
  const Walk w = PlaneWalk(m.isometry, m.side, width);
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

void ApplyConstant(const ConstantLeaf& leaf, std::uint8_t* target, std::ptrdiff_t width) {
  std::uint8_t* to = target + leaf.y * width + leaf.x;
  if (leaf.kind == ConstantKind::Raw) {
    to[0] = leaf.samples[0];
    to[width] = leaf.samples[1];
    to[1] = leaf.samples[2];
    to[width + 1] = leaf.samples[3];
    return;
  }
  for (unsigned r = 0; r < leaf.side; ++r, to += width) std::memset(to, leaf.samples[0], leaf.side);
}

}  // namespace

void DecodePlaneFromList(const PlaneRecords& records, std::uint8_t* plane, std::uint8_t* work,
                         std::uint16_t width, std::uint16_t height, unsigned passes) {
  const std::size_t samples = std::size_t{width} * height;
  std::memset(plane, 255, samples);
  std::uint8_t* source = plane;
  std::uint8_t* target = work;
  for (unsigned pass = 0; pass < passes; ++pass) {
    // Flat and raw blocks come out the same on every pass, and every pass writes each
    // sample of its target exactly once; after the first two passes both images already
    // hold them, so later passes write only the Match blocks.
    if (pass < 2)
      for (const ConstantLeaf& leaf : records.constants) ApplyConstant(leaf, target, width);
    for (const MatchLeaf& leaf : records.matches) ApplyMatch(leaf, source, target, width);
    std::swap(source, target);
  }
  if (source != plane) std::memcpy(plane, source, samples);
}

}  // namespace fif
