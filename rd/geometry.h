#pragma once
// The coding geometry of one picture: block sizes, the domain grid, the index widths,
// and where each quadtree node of a top-level block lives in the coder's tables.
#include <cstdint>

#include "format/header.h"

namespace fif::rd {

struct Geometry {
  unsigned width = 0;  // coded size, multiples of range
  unsigned height = 0;
  unsigned range = 0;
  unsigned step = 0;
  fif::DomainGrid grid;
  unsigned levels = 0;  // node levels per top-level block: sides range .. 2 (or 1)
  unsigned blocksAcross = 0;
  unsigned blocksDown = 0;
  unsigned nodesPerBlock = 0;  // nodes of all levels of one top-level block
  // Levels whose nodes can hold a Match (side 4 and up, when there are domains), and
  // their nodes in one top-level block: the first of its nodes.
  unsigned searchedLevels = 0;
  unsigned searchedPerBlock = 0;
  unsigned matchBits = 0;

  unsigned Blocks() const { return blocksAcross * blocksDown; }
  unsigned Side(unsigned level) const { return range >> level; }
  bool HasDomains() const { return grid.domainCols >= 1 && grid.domainRows >= 1; }
};

// The picture is cropped to multiples of `range`; `step` 0 picks about 7 bits per index.
Geometry MakeGeometry(unsigned pictureWidth, unsigned pictureHeight, unsigned range, unsigned step);

// The range size chosen for a picture when none is given.
unsigned DefaultRange(unsigned pictureWidth, unsigned pictureHeight);

// Nodes of one top-level block: level 0 is the block itself, level l holds 4^l nodes
// of side range >> l, indexed row by row within the level.
inline unsigned LevelStart(unsigned level) {
  return ((1u << (2 * level)) - 1) / 3;
}
inline unsigned NodeIndex(unsigned level, unsigned qx, unsigned qy) {
  return LevelStart(level) + (qy << level) + qx;
}

// Top-level blocks are numbered in stream order: column by column, top to bottom.
inline unsigned BlockCol(const Geometry& g, unsigned block) {
  return block / g.blocksDown;
}
inline unsigned BlockRow(const Geometry& g, unsigned block) {
  return block % g.blocksDown;
}

}  // namespace fif::rd
