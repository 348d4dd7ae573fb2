/*
 * Measures how well one constant stands for each square node of a plane, and copies out single
 * nodes for the search. PrepareChoices visits every node of every level once and files the results
 * by node; CutNode turns a running number into a place first. Both cut through CutAt, so they
 * agree on where a node lies.
 */
#include "rd/ranges.h"

#include <vector>

namespace fif::rd {

namespace {

void CutAt(const Geometry& g, const std::uint8_t* plane, unsigned level, unsigned block,
           unsigned qx, unsigned qy, std::uint8_t* out) {
  const unsigned n = g.Side(level);
  // With range 16 and n = 4, qx 3 in block column 2 starts at 2 * 16 + 3 * 4 = 44.
  const unsigned x0 = BlockCol(g, block) * g.range + qx * n;
  const unsigned y0 = BlockRow(g, block) * g.range + qy * n;
  const std::uint8_t* corner = plane + static_cast<std::size_t>(y0) * g.width + x0;
  for (unsigned r = 0; r < n; ++r) {
    for (unsigned c = 0; c < n; ++c) out[r * n + c] = corner[r * g.width + c];
  }
}

}  // namespace

void PrepareChoices(const Geometry& g, const std::uint8_t* plane, PlaneChoices* choices) {
  const std::size_t nodes = static_cast<std::size_t>(g.Blocks()) * g.nodesPerBlock;
  choices->flatError.assign(nodes, 0);
  choices->flatValue.assign(nodes, 0);
  choices->matches.assign(static_cast<std::size_t>(g.Blocks()) * g.searchedPerBlock, MatchChoice{});
  std::vector<std::uint8_t> block;
  for (unsigned level = 0; level < g.levels; ++level) {
    const unsigned count = g.Side(level) * g.Side(level);
    // The sums below run over the whole vector, so its size must be exactly count.
    block.resize(count);
    for (unsigned b = 0; b < g.Blocks(); ++b) {
      for (unsigned qy = 0; qy < (1u << level); ++qy) {
        for (unsigned qx = 0; qx < (1u << level); ++qx) {
          CutAt(g, plane, level, b, qx, qy, block.data());
          std::uint64_t sum = 0, squares = 0;
          for (std::uint8_t s : block) {
            sum += s;
            squares += std::uint64_t{s} * s;
          }
          // The rounded mean is the best constant; its error follows from the sums exactly.
          const std::uint64_t v = (2 * sum + count) / (2 * count);
          const std::size_t node = std::size_t{b} * g.nodesPerBlock + NodeIndex(level, qx, qy);
          choices->flatValue[node] = static_cast<std::uint8_t>(v);
          // Samples 10, 10, 11, 12: sum 43, v = 90 / 8 = 11, error 465 - 946 + 484 = 3. The
          // unsigned difference may wrap midway; the final sum is still right.
          choices->flatError[node] =
              static_cast<std::uint32_t>(squares - 2 * v * sum + count * v * v);
        }
      }
    }
  }
}

void CutNode(const Geometry& g, const std::uint8_t* plane, unsigned level, unsigned k,
             std::uint8_t* out) {
  const NodePlace at = PlaceOf(level, k);
  CutAt(g, plane, level, at.block, at.qx, at.qy, out);
}

}  // namespace fif::rd
