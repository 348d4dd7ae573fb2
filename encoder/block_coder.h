#pragma once
// The range block coder: one block in, its Flat, Match or Split record out, with the
// quadrants of a split block coded the same way, depth first.
//
// A BlockCoder is one coding context: its depth counter, its working buffers and the
// output it is given belong to it alone, so that several contexts code top-level
// blocks of the same plane at once, one per thread. The domain cache is shared and
// only read (a level is built on first use, under its own lock).
#include <cstdint>
#include <memory>
#include <string>

#include "encoder/domain_search.h"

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

 private:
  struct Workspace;
  void Code(const Square& block);
  void WriteMatch(const MatchChoice& choice);
  void WriteSplit(const Square& block);

  CoderSettings settings_;
  DomainCache& cache_;
  StreamBuffer* out_ = nullptr;
  std::string* text_ = nullptr;
  // Depth of the block being coded: 1 for a top-level block, 2 for its quadrants...
  int blockDepth_ = 0;
  // One working set per level, kept from block to block.
  std::unique_ptr<Workspace> workspaces_[8];
};
