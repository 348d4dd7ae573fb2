/*
 * Finds the cheapest quadtree for each top-level block, then writes it out as records. Decide
 * works from the smallest nodes up, so a split is priced from children already settled, and leaves
 * one kind per node. Emit walks the same tree from the root down, visiting only nodes that chosen
 * splits reach. It needs the same choices Decide was given, since the decision stores no match
 * parameters or flat values.
 */
#include "rd/decision.h"

#include "format/format.h"
#include "format/records.h"

namespace fif::rd {

namespace {

// The three tables already start at the current block, so node numbers count from its root;
// `plane` is the whole picture, and x and y are picture coordinates.
struct Walker {
  const Geometry& g;
  const std::uint8_t* flatValue;
  const MatchChoice* matches;
  const Kind* kinds;
  const std::uint8_t* plane;
  StreamBuffer* stream;

  void Node(unsigned level, unsigned qx, unsigned qy, unsigned x, unsigned y) {
    const unsigned node = NodeIndex(level, qx, qy);
    const unsigned side = g.Side(level);
    switch (kinds[node]) {
      case Kind::Flat:
        AppendFlat(*stream, flatValue[node]);
        return;
      case Kind::Match: {
        const MatchParams& m = matches[node].params;
        AppendMatch(*stream, g.grid.rowBits, g.grid.colBits, m);
        return;
      }
      case Kind::Split:
        break;
    }
    // Side 2 is the deepest level, so its split carries the four samples themselves and ends the
    // recursion.
    if (side == 2) {
      const std::uint8_t* at = plane + static_cast<std::size_t>(y) * g.width + x;
      // Column by column: (0,0), (0,1), (1,0), (1,1).
      AppendRawSplit(*stream, at[0], at[g.width], at[1], at[g.width + 1]);
      return;
    }
    AppendSplit(*stream);
    const unsigned h = side / 2;
    Node(level + 1, 2 * qx, 2 * qy, x, y);
    Node(level + 1, 2 * qx, 2 * qy + 1, x, y + h);
    Node(level + 1, 2 * qx + 1, 2 * qy, x + h, y);
    Node(level + 1, 2 * qx + 1, 2 * qy + 1, x + h, y + h);
  }
};

}  // namespace

void Decide(const Geometry& g, const PlaneChoices& choices, double lambda, PlaneDecision* out) {
  const unsigned perBlock = g.nodesPerBlock;
  out->kinds.assign(choices.flatValue.size(), Kind::Flat);
  out->bits = 0;
  out->error = 0.0;
  out->blockBits.resize(g.Blocks());
  out->blockError.resize(g.Blocks());
  // Reused for every block without clearing: the deepest level is written first, so a parent reads
  // only entries of its own block.
  std::vector<double> error(perBlock);
  std::vector<std::uint32_t> bits(perBlock);
  for (unsigned b = 0; b < g.Blocks(); ++b) {
    const std::uint32_t* flatError = choices.flatError.data() + std::size_t{b} * perBlock;
    Kind* kinds = out->kinds.data() + static_cast<std::size_t>(b) * perBlock;
    for (unsigned level = g.levels; level-- > 0;) {
      const unsigned side = g.Side(level);
      const unsigned across = 1u << level;
      for (unsigned qy = 0; qy < across; ++qy) {
        for (unsigned qx = 0; qx < across; ++qx) {
          const unsigned node = NodeIndex(level, qx, qy);
          Kind kind = Kind::Flat;
          double e = flatError[node];
          std::uint32_t n = fif::kFlatBits;
          double best = e + lambda * n;
          const double matchError = choices.MatchError(g, b, node);
          // Bits can only add cost while lambda is not negative, so an error that already reaches
          // the best cost rules the match out early.
          if (matchError < best) {
            const double j = matchError + lambda * g.matchBits;
            if (j < best) {
              best = j;
              kind = Kind::Match;
              e = matchError;
              n = g.matchBits;
            }
          }
          if (side == 2) {
            // Raw samples leave no error, so only their bits count. The strict comparison keeps
            // the earlier kind on a tie.
            const double j = lambda * fif::kRawSplitBits;
            if (j < best) {
              best = j;
              kind = Kind::Split;
              e = 0.0;
              n = fif::kRawSplitBits;
            }
          } else if (side > 2) {
            double se = 0.0;
            // The split's own code comes on top of the children's bits. With lambda 10, children
            // totalling error 300 and 40 bits cost 300 + 10 x (40 + kCodeBits).
            std::uint32_t sn = fif::kCodeBits;
            for (unsigned d = 0; d < 4; ++d) {
              const unsigned child = NodeIndex(level + 1, 2 * qx + d / 2, 2 * qy + d % 2);
              se += error[child];
              sn += bits[child];
            }
            const double j = se + lambda * sn;
            if (j < best) {
              best = j;
              kind = Kind::Split;
              e = se;
              n = sn;
            }
          }
          kinds[node] = kind;
          error[node] = e;
          bits[node] = n;
        }
      }
    }
    out->bits += bits[0];
    out->error += error[0];
    out->blockBits[b] = bits[0];
    out->blockError[b] = error[0];
  }
}

void SizeDecision(const Geometry& g, PlaneDecision* out) {
  out->kinds.resize(std::size_t{g.Blocks()} * g.nodesPerBlock);
  out->blockBits.resize(g.Blocks());
  out->blockError.resize(g.Blocks());
}

void Emit(const Geometry& g, const PlaneChoices& choices, const PlaneDecision& decision,
          const std::uint8_t* plane, StreamBuffer* stream) {
  for (unsigned b = 0; b < g.Blocks(); ++b) {
    const std::size_t base = static_cast<std::size_t>(b) * g.nodesPerBlock;
    // The matches table has its own stride because it holds only the searched levels; those come
    // first in a block, so one node number fits all three tables.
    Walker w{g,
             choices.flatValue.data() + base,
             choices.matches.data() + std::size_t{b} * g.searchedPerBlock,
             decision.kinds.data() + base,
             plane,
             stream};
    w.Node(0, 0, 0, BlockCol(g, b) * g.range, BlockRow(g, b) * g.range);
  }
}

}  // namespace fif::rd
