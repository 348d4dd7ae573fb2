#pragma once
// The range blocks of one plane: every node's best constant, found once from the input,
// and the samples of the nodes of the searched levels, cut from it when a search needs
// them.
#include <cstdint>

#include "rd/choice.h"
#include "rd/geometry.h"

namespace fif::rd {

// Sizes `choices` for the plane, fills every node's best constant and its error, and
// leaves every Match empty.
void PrepareChoices(const Geometry& g, const std::uint8_t* plane, PlaneChoices* choices);

// Nodes of one searched level in all of a plane: block by block, row by row within.
inline unsigned LevelNodes(const Geometry& g, unsigned level) {
  return g.Blocks() << (2 * level);
}

// Node k of that order: its top-level block and its place among the block's nodes.
struct NodePlace {
  unsigned block, node, qx, qy;
};
inline NodePlace PlaceOf(unsigned level, unsigned k) {
  const unsigned block = k >> (2 * level), qy = (k >> level) & ((1u << level) - 1);
  const unsigned qx = k & ((1u << level) - 1);
  return {block, NodeIndex(level, qx, qy), qx, qy};
}

// The samples of node k of a level, side x side row-major, into `out`.
void CutNode(const Geometry& g, const std::uint8_t* plane, unsigned level, unsigned k,
             std::uint8_t* out);

}  // namespace fif::rd
