#pragma once
// How a plane's top-level blocks are dealt to the coding threads: groups of
// neighbouring blocks, each searched as one tile, and the order the threads take them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fif {

struct BlockGroups {
  // Group g holds blocks [firsts[g], firsts[g + 1]); the last entry is the block count.
  std::vector<std::uint32_t> firsts;
  // The order the groups are taken in; empty for 0, 1, 2, ...
  std::vector<std::uint32_t> order;

  std::size_t Count() const { return firsts.empty() ? 0 : firsts.size() - 1; }
};

// Groups of `perGroup` blocks for `threads` threads, given each block's variance. One
// thread takes them in block order. Several take the busiest-looking first (largest
// summed variance), and the last twentieth of those with any variance are split in
// four: which groups are long cannot be told in advance (on smooth pictures the blocks
// of low variance are, as every domain nearly fits them), and a plane whose last group
// is long ends with every other thread waiting on it.
BlockGroups GroupBlocks(const double* variances, std::size_t blocks, std::size_t perGroup,
                        unsigned threads);

}  // namespace fif
