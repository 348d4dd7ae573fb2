/*
 * Reduces blocks to small integer sketches whose dot products approximate those of the full
 * blocks. Build extracts each domain once, sketches it upright and derives the eight isometries by
 * reordering cells, while RangeSketch reduces a range block on the same grid. The two scale their
 * entries differently, and the unit RangeSketch returns cancels both scales.
 */
#include "rd/domain_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/kernels.h"
#include "format/isometry.h"
#include "platform/parallel.h"

namespace fif::rd {

namespace {

// Cell sums of a 4 x 4 grid of (n/4) x (n/4) cells.
void CellSums(const std::uint8_t* block, unsigned n, double sums[kSketchCells]) {
  const unsigned cell = n / 4;
  for (unsigned c = 0; c < kSketchCells; ++c) sums[c] = 0.0;
  for (unsigned r = 0; r < n; ++r) {
    const std::uint8_t* row = block + static_cast<std::size_t>(r) * n;
    // With n = 16 a cell is 4 samples wide, so row 5, column 9 lands in sums[4 + 2].
    double* line = sums + 4 * (r / cell);
    for (unsigned c = 0; c < n; ++c) line[c / cell] += row[c];
  }
}

// Where sketch cell c of isometry k of a block comes from: the same walk as the
// samples, taken on a 4 x 4 grid of cell numbers.
struct CellOrder {
  std::uint8_t from[8][kSketchCells];
  CellOrder() {
    std::uint8_t cells[kSketchCells];
    for (unsigned c = 0; c < kSketchCells; ++c) cells[c] = static_cast<std::uint8_t>(c);
    for (unsigned k = 0; k < 8; ++k) ApplyIsometry(cells, from[k], 4, k);
  }
};

}  // namespace

float RangeSketch(const std::uint8_t* block, unsigned n, std::int16_t out[kSketchCells]) {
  double sums[kSketchCells];
  CellSums(block, n, sums);
  double total = 0.0;
  for (double s : sums) total += s;
  const double share = total / kSketchCells;
  double largest = 0.0;
  for (double s : sums) largest = std::max(largest, std::abs(s - share));
  // 16 cells x 2047 x 16320 stays inside a 32-bit sum.
  const double scale = largest > 0.0 ? 2047.0 / largest : 0.0;
  for (unsigned c = 0; c < kSketchCells; ++c) {
    out[c] = static_cast<std::int16_t>(std::lround((sums[c] - share) * scale));
  }
  // Range entries are cell sums times `scale`, domain entries are cell means times kSketchUnit, so
  // dividing out both factors leaves sum times mean over the cells, the estimated dot product. A
  // constant block has an all-zero sketch and returns 0.
  return largest > 0.0 ? static_cast<float>(1.0 / (scale * kSketchUnit)) : 0.0f;
}

void DomainPool::Build(const Geometry& g, const std::uint8_t* source, unsigned side,
                       unsigned workers) {
  side_ = side;
  const unsigned cols = static_cast<unsigned>(g.grid.domainCols);
  const unsigned rows = static_cast<unsigned>(g.grid.domainRows);
  count_ = cols * rows * 8;
  tiles_.assign((count_ + kTile - 1) / kTile, PoolTile{});
  // Lanes past count_ in the last tile are never filled and keep this energy, the same one flat
  // domains get.
  for (PoolTile& t : tiles_) {
    for (unsigned v = 0; v < kTile; ++v) t.energy[v] = 1.0f;
  }
  const Kernels& kernels = GetKernels();
  const unsigned count = side * side;
  const double cellArea = static_cast<double>(count) / kSketchCells;
  static const CellOrder order;
  // Columns in parallel: neighbouring columns may share a tile, never a lane of one.
  platform::ParallelFor(cols, workers, [&](std::size_t column) {
    const auto i = static_cast<unsigned>(column);
    std::vector<std::uint8_t> block(count);
    for (unsigned j = 0; j < rows; ++j) {
      std::uint32_t sum = 0;
      std::uint64_t squares = 0;
      kernels.extractDomain(
          source, static_cast<std::int16_t>(g.width), static_cast<std::int32_t>(i * g.step),
          static_cast<std::int32_t>(j * g.step), side, 2, block.data(), &sum, &squares);
      const double mean = static_cast<double>(sum) / count;
      // Sum of squared deviations from the mean: eight samples of 10 and eight of 20 give 4000 -
      // 15 x 240 = 400.
      const double energy = static_cast<double>(squares) - mean * static_cast<double>(sum);
      double sums[kSketchCells];
      CellSums(block.data(), side, sums);
      std::int16_t upright[kSketchCells];
      for (unsigned c = 0; c < kSketchCells; ++c) {
        upright[c] =
            static_cast<std::int16_t>(std::lround((sums[c] / cellArea - mean) * kSketchUnit));
      }
      // Positions run down each column: with 10 rows, column 2, row 3 is position 23 and owns
      // vectors 184 to 191.
      const unsigned position = i * rows + j;
      for (unsigned k = 0; k < 8; ++k) {
        const unsigned v = position * 8 + k;
        PoolTile& t = tiles_[v / kTile];
        const unsigned lane = v % kTile;
        for (unsigned c = 0; c < kSketchCells; ++c) {
          t.sketch[c / 2][lane][c % 2] = upright[order.from[k][c]];
        }
        // With 16 or more samples, a single one off by 1 already gives at least 15/16, so below
        // 0.5 the block is constant. Its inverse is set to 0 instead of dividing by zero.
        const bool flat = energy < 0.5;
        t.energy[lane] = flat ? 1.0f : static_cast<float>(energy);
        t.invEnergy[lane] = flat ? 0.0f : static_cast<float>(1.0 / energy);
      }
    }
  });
}

}  // namespace fif::rd
