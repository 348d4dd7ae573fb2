#include "encoder/block_coder.h"

#include <initializer_list>
#include <utility>

#include "format/format.h"
#include "encoder/domain_cache.h"
#include "format/stream_buffer.h"
#include "platform/heap.h"
#include "format/isometry.h"
#include "dsp/square.h"

// The working set of one level: the eight turned copies of the block, the same
// widened for the dot products, and the quadrant block of a split.
struct BlockCoder::Workspace {
  explicit Workspace(unsigned count)
      : wide(
            static_cast<std::int16_t*>(platform::HeapAllocate(8u * count * sizeof(std::int16_t)))) {
  }
  ~Workspace() { platform::HeapRelease(wide); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  Square variants[kIsometryCount];
  std::int16_t* wide;
  Square quadrant;
};

namespace {

// Restores the depth on every way out of Code.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

BlockCoder::BlockCoder(const CoderSettings& settings, DomainCache& cache)
    : settings_(settings), cache_(cache) {}

BlockCoder::~BlockCoder() = default;

void BlockCoder::CodeBlock(const Square& range, StreamBuffer& out, std::string& text) {
  out_ = &out;
  text_ = &text;
  Code(range);
  out_ = nullptr;
  text_ = nullptr;
}

void BlockCoder::WriteMatch(const MatchChoice& c) {
  StreamBuffer& out = *out_;
  out.Append(fif::kCodeBits, fif::Match);
  out.Append(settings_.rowBits, static_cast<std::uint16_t>(c.j));
  out.Append(settings_.colBits, static_cast<std::uint16_t>(c.i));
  out.Append(fif::kIsometryBits, static_cast<std::uint16_t>(fif::StoredIsometry(c.isometry)));
  out.Append(fif::kScaleBits, fif::QuantizeScale(c.scale));
  out.Append(fif::kSignBits, fif::OffsetSign(c.offset));
  out.Append(fif::kMagnitudeBits, fif::OffsetMagnitude(c.offset));
}

void BlockCoder::WriteSplit(const Square& block) {
  out_->Append(fif::kCodeBits, fif::Split);
  const unsigned n = block.side;
  if (n <= 2) {
    // Column by column: top-left, bottom-left, top-right, bottom-right.
    for (unsigned at : {0u, 2u, 1u, 3u}) out_->Append(fif::kSampleBits, block.data[at]);
    if (32 > block.count) text_->append("\n**Low**\n");
    return;
  }
  const auto h = static_cast<std::uint16_t>(n / 2);
  Square& quadrant = workspaces_[blockDepth_ - 1]->quadrant;
  for (auto [col, row] : {std::pair{0, 0}, {0, h}, {h, 0}, {h, h}}) {
    quadrant.ExtractRange(block.data, static_cast<std::int16_t>(n), col, row, h);
    Code(quadrant);
  }
}

void BlockCoder::Code(const Square& block) {
  DepthGuard guard(blockDepth_);
  const auto level = static_cast<unsigned>(blockDepth_ - 1);

  if (block.variance == 0.0) {
    out_->Append(fif::kCodeBits, fif::Flat);
    out_->Append(fif::kSampleBits, static_cast<std::uint16_t>(block.mean));
    text_->append("\n**2**\n");
    return;
  }
  const unsigned count = block.count;
  if (workspaces_[level] == nullptr) workspaces_[level] = std::make_unique<Workspace>(count);
  Workspace& ws = *workspaces_[level];
  ws.variants[0].CopyFrom(block);
  for (unsigned k = 1; k < kIsometryCount; ++k) ws.variants[k].Transform(ws.variants[0], k);

  MatchChoice choice;
  if (settings_.domainCols > 0 && settings_.domainRows > 0) {
    const std::uint8_t* samples[kIsometryCount];
    for (unsigned k = 0; k < kIsometryCount; ++k) {
      samples[k] = ws.variants[k].data;
      for (unsigned t = 0; t < count; ++t) ws.wide[k * count + t] = samples[k][t];
    }
    std::uint64_t squares = 0;
    for (unsigned t = 0; t < count; ++t)
      squares += static_cast<std::uint32_t>(block.data[t]) * block.data[t];
    const RangeVariants range{samples, ws.wide, count, block.sum, squares};
    const DomainLevel& domains = cache_.Level(level);
    choice = settings_.reference ? SearchReference(settings_, domains, range)
                                 : SearchFast(settings_, domains, range);
  }
  if (choice.found) {
    WriteMatch(choice);
    return;
  }
  WriteSplit(block);
}
