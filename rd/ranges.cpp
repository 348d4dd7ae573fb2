#include "rd/ranges.h"

#include <cmath>

namespace fif::rd {

namespace {

void FlatChoice(const std::uint8_t* samples, unsigned count, Choice* c) {
  std::uint64_t sum = 0, squares = 0;
  for (unsigned s = 0; s < count; ++s) {
    sum += samples[s];
    squares += static_cast<std::uint64_t>(samples[s]) * samples[s];
  }
  // The rounded mean is the best constant; its error follows from the sums exactly.
  const std::uint64_t v = (2 * sum + count) / (2 * count);
  c->flatValue = static_cast<std::uint8_t>(v);
  const double e = static_cast<double>(squares) - 2.0 * static_cast<double>(v * sum) +
                   static_cast<double>(count) * static_cast<double>(v * v);
  c->flatError = e;
}

}  // namespace

void PrepareRanges(const Geometry& g, const std::uint8_t* plane, PlaneChoices* choices,
                   std::vector<LevelRanges>* levels) {
  choices->assign(static_cast<std::size_t>(g.Blocks()) * g.nodesPerBlock, Choice{});
  levels->assign(g.levels, LevelRanges{});
  std::vector<std::uint8_t> block;
  for (unsigned level = 0; level < g.levels; ++level) {
    const unsigned n = g.Side(level);
    const unsigned count = n * n;
    LevelRanges& lr = (*levels)[level];
    lr.side = n;
    const bool searched = n >= 4 && g.HasDomains();
    block.resize(count);
    for (unsigned b = 0; b < g.Blocks(); ++b) {
      const unsigned x0 = BlockCol(g, b) * g.range;
      const unsigned y0 = BlockRow(g, b) * g.range;
      for (unsigned qy = 0; qy < (1u << level); ++qy) {
        for (unsigned qx = 0; qx < (1u << level); ++qx) {
          const std::uint8_t* corner =
              plane + static_cast<std::size_t>(y0 + qy * n) * g.width + x0 + qx * n;
          for (unsigned r = 0; r < n; ++r) {
            for (unsigned c = 0; c < n; ++c) block[r * n + c] = corner[r * g.width + c];
          }
          const unsigned node = b * g.nodesPerBlock + NodeIndex(level, qx, qy);
          FlatChoice(block.data(), count, &(*choices)[node]);
          if (searched) {
            lr.nodes.push_back(node);
            lr.samples.insert(lr.samples.end(), block.begin(), block.end());
          }
        }
      }
    }
  }
}

}  // namespace fif::rd
