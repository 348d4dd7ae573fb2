#pragma once
// The range block coder: one block in, its Flat, Match or Split record out, with the
// quadrants of a split block coded the same way, depth first.
//
// A BlockCoder is one coding context: its working buffers and the output it is given
// belong to it alone, so that several contexts code top-level blocks of the same plane
// at once, one per thread. The domain cache is shared and
// only read (a level is built on first use, under its own lock).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/domain_search.h"

namespace fif {

class DomainCache;
class Square;
class StreamBuffer;

class BlockCoder {
 public:
  BlockCoder(const CoderSettings& settings, DomainCache& cache);
  ~BlockCoder();
  BlockCoder(const BlockCoder&) = delete;
  BlockCoder& operator=(const BlockCoder&) = delete;

  // Appends the complete record of `range` to `out` and the coder's console lines
  // ("\n**2**\n", "\n**Low**\n") to `text`.
  void CodeBlock(const Square& range, StreamBuffer& out, std::string& text);

  // CodeBlock for blocks[0..count) in turn, block b's records into *outs[b] and its lines
  // into *texts[b]. The blocks are searched level by level rather than depth first:
  // every block of a level in the group in tiled sweeps of that level's domains
  // (SearchFastTile; the reference search takes them one by one), then the records are
  // written in their order. A block's choice
  // depends on nothing but the block, so the records are CodeBlock's.
  void CodeBlocks(const Square* const* blocks, unsigned count, StreamBuffer* const* outs,
                  std::string* const* texts);

 private:
  struct Node;
  struct TileSpace;
  // Sides R, R/2, ..., 2 for R up to 128.
  static constexpr unsigned kLevels = 7;
  void WriteMatch(const MatchChoice& choice);
  Node& NewNode(unsigned level);
  void SearchLevel(unsigned level);
  void Emit(unsigned level, std::uint32_t index);

  CoderSettings settings_;
  DomainCache& cache_;
  StreamBuffer* out_ = nullptr;
  std::string* text_ = nullptr;
  // The blocks of each level of the group being coded, and their search space; kept
  // from group to group.
  std::vector<std::unique_ptr<Node>> nodes_[kLevels];
  unsigned used_[kLevels] = {};
  std::unique_ptr<TileSpace> tiles_[kLevels];
};

}  // namespace fif
