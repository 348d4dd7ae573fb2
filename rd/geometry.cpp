/*
 * Derives the block, domain and quadtree dimensions of a picture in dependency order: cropped
 * size, step, domain grid, then node counts.
 */
#include "rd/geometry.h"

#include <algorithm>

namespace fif::rd {

namespace {

// Index counts up to 128 take at most 7 bits each.
constexpr unsigned kIndexTarget = 128;

}  // namespace

unsigned DefaultRange(unsigned pictureWidth, unsigned pictureHeight) {
  const unsigned shorter = std::min(pictureWidth, pictureHeight);
  unsigned range = 16;
  // Keep a few domain positions per axis on small pictures.
  while (range > 1 && 4 * range > shorter) range /= 2;
  return range;
}

Geometry MakeGeometry(unsigned pictureWidth, unsigned pictureHeight, unsigned range,
                      unsigned step) {
  Geometry g;
  g.range = range;
  g.width = pictureWidth - pictureWidth % range;
  g.height = pictureHeight - pictureHeight % range;
  if (step == 0) {
    const unsigned longer = std::max(g.width, g.height);
    // A domain spans 2 x range samples, and the guard keeps the unsigned subtraction from
    // wrapping. For 1920 and range 16 there are 1889 positions, so step becomes 15.
    const unsigned positions = longer + 1 > 2 * range ? longer + 1 - 2 * range : 1;
    step = std::clamp((positions + kIndexTarget - 1) / kIndexTarget, 1u, 255u);
  }
  g.step = step;
  g.grid = fif::DeriveDomainGrid(g.width, g.height, range, step);
  g.levels = 1;
  for (unsigned side = range; side > 2; side /= 2) ++g.levels;
  g.blocksAcross = g.width / range;
  g.blocksDown = g.height / range;
  // Range 16 has sides 16, 8, 4 and 2, so a block has 1 + 4 + 16 + 64 = 85 nodes.
  g.nodesPerBlock = LevelStart(g.levels);
  if (g.HasDomains()) {
    while (g.searchedLevels < g.levels && g.Side(g.searchedLevels) >= 4) ++g.searchedLevels;
  }
  g.searchedPerBlock = LevelStart(g.searchedLevels);
  g.matchBits = fif::MatchBits(g.grid);
  return g;
}

}  // namespace fif::rd
