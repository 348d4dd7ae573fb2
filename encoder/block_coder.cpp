/*
 * Turns range blocks into flat, match, raw or split records. CodeBlocks first works breadth first:
 * it copies the group into level 0, searches a level for matching domains, and cuts the blocks
 * left unmatched into quadrants that form the next level. When no level is left, Emit walks the
 * stored nodes depth first and writes each block's records to that block's own output. The nodes
 * carry the choices from the first phase to the second, so both must apply the same tests for
 * which blocks have children.
 */
#include "encoder/block_coder.h"

#include <initializer_list>
#include <utility>

#include "dsp/kernels.h"
#include "dsp/screen.h"
#include "dsp/square.h"
#include "encoder/domain_cache.h"
#include "format/format.h"
#include "format/isometry.h"
#include "format/records.h"
#include "format/stream_buffer.h"

namespace fif {

// One block of a group: its choice and, when split above side 2, where its quadrants
// start among the next level's blocks.
struct BlockCoder::Node {
  Square block;
  MatchChoice choice;
  std::uint32_t firstChild = 0;
};

// The turned copies of a tile of blocks of one level, for the search.
struct BlockCoder::TileSpace {
  // The buffers are sized for a full tile in every isometry, even when fewer blocks fill it, so
  // one space serves each tile of its level. The two order buffers stay null for small blocks, and
  // SearchLevel tests that to skip the ordering step.
  explicit TileSpace(unsigned count)
      : wide(std::make_unique<std::int16_t[]>(Versions() * count)),
        eights(HasOrders(count) ? std::make_unique<std::uint16_t[]>(Versions() * (count / 8))
                                : nullptr),
        arranged(HasOrders(count) ? std::make_unique<std::int16_t[]>(Versions() * count)
                                  : nullptr) {}
  static constexpr std::size_t Versions() { return std::size_t{kMaxTile} * kIsometryCount; }
  // From side 8 on the maps take their samples in each range's order.
  static bool HasOrders(unsigned count) { return count >= 64 && count % 16 == 0; }
  std::int16_t cells[kMaxTile][kIsometryCount * screen::kCells];
  Square variants[kMaxTile][kIsometryCount];
  // These point into the sample buffers of variants, and ranges points on into this object's
  // arrays, so they must be set again for each tile.
  const std::uint8_t* samples[kMaxTile][kIsometryCount];
  std::unique_ptr<std::int16_t[]> wide;
  std::unique_ptr<std::uint16_t[]> eights;
  std::unique_ptr<std::int16_t[]> arranged;
  MapOrder orders[kMaxTile][kIsometryCount];
  RangeVariants ranges[kMaxTile];
  MatchChoice choices[kMaxTile];
};

BlockCoder::BlockCoder(const CoderSettings& settings, DomainCache& cache)
    : settings_(settings), cache_(cache) {}

BlockCoder::~BlockCoder() = default;

void BlockCoder::CodeBlock(const Square& range, StreamBuffer& out, std::string& text) {
  const Square* blocks[1] = {&range};
  StreamBuffer* outs[1] = {&out};
  std::string* texts[1] = {&text};
  CodeBlocks(blocks, 1, outs, texts);
}

// Hands out the next node of a level, reusing those of earlier groups before allocating. The
// choice and child index are reset here, but the block still holds its old samples until the
// caller refills it. Nodes are held by pointer, so a reference stays valid when the vector grows.
BlockCoder::Node& BlockCoder::NewNode(unsigned level) {
  std::vector<std::unique_ptr<Node>>& nodes = nodes_[level];
  if (used_[level] == nodes.size()) nodes.push_back(std::make_unique<Node>());
  Node& node = *nodes[used_[level]++];
  node.choice = MatchChoice{};
  node.firstChild = 0;
  return node;
}

void BlockCoder::CodeBlocks(const Square* const* blocks, unsigned count, StreamBuffer* const* outs,
                            std::string* const* texts) {
  for (unsigned& u : used_) u = 0;
  for (unsigned b = 0; b < count; ++b) NewNode(0).block.CopyFrom(*blocks[b]);
  // Sides R, R/2, ..., 2: at most kLevels levels for R up to 128.
  for (unsigned level = 0; level < kLevels && used_[level] > 0; ++level) {
    SearchLevel(level);
    // The quadrants of every block split above side 2, in the order they are coded:
    // top-left, bottom-left, top-right, bottom-right.
    for (unsigned b = 0; b < used_[level]; ++b) {
      Node& node = *nodes_[level][b];
      const Square& block = node.block;
      // Emit makes the same three tests before it descends. If they differed, it would follow a
      // firstChild that was never set, or leave quadrants unwritten.
      if (block.variance == 0.0 || node.choice.found || block.side <= 2) continue;
      // The four quadrants take consecutive places from here, so this one index is enough for Emit
      // to find them.
      node.firstChild = used_[level + 1];
      const auto h = static_cast<std::uint16_t>(block.side / 2);
      for (auto [col, row] : {std::pair{0, 0}, {0, h}, {h, 0}, {h, h}}) {
        // The parent's own samples serve as the plane, with its side as the stride: a block of
        // side 8 yields quadrants of side 4 at offsets 0, 32, 4 and 36.
        NewNode(level + 1).block.ExtractRange(block.data, static_cast<std::int16_t>(block.side),
                                              col, row, h);
      }
    }
  }
  for (unsigned b = 0; b < count; ++b) {
    out_ = outs[b];
    text_ = texts[b];
    Emit(0, b);
  }
  out_ = nullptr;
  text_ = nullptr;
}

void BlockCoder::SearchLevel(unsigned level) {
  // With no domains to try, the choices stay as NewNode reset them.
  if (settings_.domainCols <= 0 || settings_.domainRows <= 0) return;
  std::vector<std::unique_ptr<Node>>& nodes = nodes_[level];
  const DomainLevel* domains = nullptr;
  unsigned b = 0;
  while (b < used_[level]) {
    // The next tile: up to kMaxTile blocks that are not flat. A flat block is coded
    // as such; no turned copy is made and no domain is tried for it.
    Node* tile[kMaxTile];
    unsigned n = 0;
    for (; b < used_[level] && n < kMaxTile; ++b) {
      if (nodes[b]->block.variance != 0.0) tile[n++] = nodes[b].get();
    }
    if (n == 0) break;
    // All blocks of a level must have the same count, in later groups too: the tile space is sized
    // from the first one and then kept.
    const unsigned count = tile[0]->block.count;
    if (tiles_[level] == nullptr) tiles_[level] = std::make_unique<TileSpace>(count);
    TileSpace& ts = *tiles_[level];
    for (unsigned t = 0; t < n; ++t) {
      const Square& block = tile[t]->block;
      // Sample i of isometry k of block t sits at (t * kIsometryCount + k) * count + i. With 8
      // isometries and 16 samples, block 1 in isometry 2 starts at 160.
      std::int16_t* wide = ts.wide.get() + std::size_t{t} * kIsometryCount * count;
      ts.variants[t][0].CopyFrom(block);
      for (unsigned k = 1; k < kIsometryCount; ++k)
        ts.variants[t][k].Transform(ts.variants[t][0], k);
      for (unsigned k = 0; k < kIsometryCount; ++k) {
        ts.samples[t][k] = ts.variants[t][k].data;
        for (unsigned i = 0; i < count; ++i) wide[k * count + i] = ts.samples[t][k][i];
      }
      // One sum of squares serves all isometries, since turning a block does not change it.
      std::uint64_t squares = 0;
      for (unsigned i = 0; i < count; ++i)
        squares += static_cast<std::uint32_t>(block.data[i]) * block.data[i];
      // This replaces the whole entry, so it has to come before the optional cells, highRoot and
      // orders are filled in below.
      ts.ranges[t] = RangeVariants{ts.samples[t], wide, count, block.sum, squares};
      if (screen::HasCells(block.side)) {
        for (unsigned k = 0; k < kIsometryCount; ++k)
          screen::CellSums(ts.samples[t][k], block.side, ts.cells[t] + k * screen::kCells);
        ts.ranges[t].cells = ts.cells[t];
        ts.ranges[t].highRoot = screen::HighRoot(ts.cells[t], block.side, squares);
      }
      if (ts.eights != nullptr) {
        for (unsigned k = 0; k < kIsometryCount; ++k) {
          // Versions are numbered across the tile; each owns count / 8 entries of eights and count
          // entries of arranged. For 64 samples, version 10 starts at 80 and 640.
          const std::size_t v = std::size_t{t} * kIsometryCount + k;
          ts.orders[t][k] = MapOrderOf(ts.samples[t][k], count, ts.eights.get() + v * (count / 8),
                                       ts.arranged.get() + v * count);
        }
        ts.ranges[t].orders = ts.orders[t];
      }
    }
    // The level is fetched only once a block that is not flat needs it, so a level of flat blocks
    // never causes its domains to be built.
    if (domains == nullptr) domains = &cache_.Level(level);
    if (settings_.reference) {
      for (unsigned t = 0; t < n; ++t)
        ts.choices[t] = SearchReference(settings_, *domains, ts.ranges[t]);
    } else {
      SearchFastTile(settings_, *domains, ts.ranges, n, ts.choices);
    }
    for (unsigned t = 0; t < n; ++t) tile[t]->choice = ts.choices[t];
  }
}

// The search's scale and offset are reduced to their stored form only here, with the offset split
// into sign and magnitude. It writes to out_, which is set only while CodeBlocks is emitting.
void BlockCoder::WriteMatch(const MatchChoice& c) {
  MatchRecord m;
  m.i = static_cast<std::uint16_t>(c.i);
  m.j = static_cast<std::uint16_t>(c.j);
  m.isometry = static_cast<std::uint16_t>(StoredIsometry(c.isometry));
  m.q = QuantizeScale(c.scale);
  m.sign = OffsetSign(c.offset);
  m.magnitude = OffsetMagnitude(c.offset);
  AppendMatch(*out_, settings_.rowBits, settings_.colBits, m);
}

void BlockCoder::Emit(unsigned level, std::uint32_t index) {
  const Node& node = *nodes_[level][index];
  const Square& block = node.block;
  // Zero variance means that every sample equals the whole-number mean, so the cast to a byte
  // loses nothing.
  if (block.variance == 0.0) {
    AppendFlat(*out_, static_cast<std::uint8_t>(block.mean));
    text_->append("\n**2**\n");
    return;
  }
  if (node.choice.found) {
    WriteMatch(node.choice);
    return;
  }
  if (block.side <= 2) {
    // Column by column: top-left, bottom-left, top-right, bottom-right.
    AppendRawSplit(*out_, block.data[0], block.data[2], block.data[1], block.data[3]);
    if (32 > block.count) text_->append("\n**Low**\n");
    return;
  }
  // The split record goes out before its quadrants, whose records follow in the order CodeBlocks
  // created them.
  AppendSplit(*out_);
  for (std::uint32_t q = 0; q < 4; ++q) Emit(level + 1, node.firstChild + q);
}

}  // namespace fif
