#pragma once
// Every domain of one block side under all eight isometries, each reduced to a 4 x 4
// sketch (cell means less the block mean) with its exact energy, laid out in tiles
// so that one range's sketch is scored against 64 domains per sweep. The sketches
// only rank candidates; the chosen few are measured exactly from the source plane.
#include <cstdint>
#include <vector>

#include "dsp/sketch.h"
#include "rd/geometry.h"

namespace fif::rd {

// The sketches and their tiles are the kernel table's (dsp/sketch.h).
inline constexpr unsigned kSketchCells = sketch::kCells;
inline constexpr unsigned kTile = sketch::kTile;
inline constexpr float kSketchUnit = sketch::kUnit;
using PoolTile = sketch::Tile;

class DomainPool {
 public:
  // Point-samples every domain of side `side` (>= 4) from `source` (the coding
  // geometry's width x height), on up to `workers` threads.
  void Build(const Geometry& g, const std::uint8_t* source, unsigned side, unsigned workers);

  const std::vector<PoolTile>& Tiles() const { return tiles_; }
  unsigned Count() const { return count_; }
  unsigned Side() const { return side_; }

  // Vector v stands for domain position v / 8 (column index position / rows, row
  // index position % rows) under stored isometry v % 8.
  static unsigned Position(unsigned v) { return v / 8; }
  static unsigned Isometry(unsigned v) { return v % 8; }

 private:
  std::vector<PoolTile> tiles_;
  unsigned count_ = 0;
  unsigned side_ = 0;
};

// Sketch of an n x n block (n a multiple of 4) given row-major: cell sums less the
// cell's share of the block sum, scaled to at most 2047 in magnitude. Its dot product
// with a domain sketch, times the returned unit, estimates the full-resolution dot
// product of the two blocks' deviations from their means.
float RangeSketch(const std::uint8_t* block, unsigned n, std::int16_t out[kSketchCells]);

}  // namespace fif::rd
