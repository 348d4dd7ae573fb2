#include "encoder/plane_run.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/square.h"
#include "encoder/block_coder.h"
#include "encoder/block_groups.h"
#include "encoder/domain_search.h"
#include "encoder/picture.h"
#include "format/stream_buffer.h"
#include "platform/parallel.h"

namespace fif {

PlaneRun::PlaneRun(Picture& picture, std::uint16_t range, const CodingOptions& options,
                   ProgressSink& sink)
    : picture_(picture),
      range_(range),
      settings_(picture.Settings(options.reference)),
      threads_(options.reference ? 1 : platform::WorkersFor(options.threads)),
      sink_(sink),
      blockCols_(picture.codedWidth / range),
      blockRows_(picture.codedHeight / range) {
  progress_.blocksTotal = 3 * ((picture.codedWidth * picture.codedHeight) / (range * range));
}

bool PlaneRun::CodePlane(const std::uint8_t* plane) {
  const auto blocks = static_cast<unsigned>(blockCols_ * blockRows_);
  picture_.domainCache.SetBuilders(threads_);
  return Run(plane, threads_ < blocks ? threads_ : blocks);
}

void PlaneRun::Report(const std::string& coderText) {
  progress_.samplesDone += static_cast<std::uint32_t>(range_) * range_;
  progress_.bitPos = picture_.stream.bitPos;
  sink_.BlockDone(coderText, progress_);
}

namespace {

// One cache line each at least: neighbouring blocks are coded on different threads.
struct alignas(64) Slot {
  StreamBuffer bits;
  std::string text;
};

// Top-level blocks [first, first + count) of a plane through one coder, each into its
// slot.
void CodeGroup(BlockCoder& coder, const std::uint8_t* plane, std::int16_t width,
               std::uint16_t range, std::int32_t blockRows, std::size_t first, unsigned count,
               Slot* slots) {
  Square blocks[kMaxTile];
  const Square* pointers[kMaxTile];
  StreamBuffer* outs[kMaxTile];
  std::string* texts[kMaxTile];
  for (unsigned g = 0; g < count; ++g) {
    const std::size_t b = first + g;
    const auto x = static_cast<std::int32_t>(b / static_cast<std::size_t>(blockRows)) * range;
    const auto y = static_cast<std::int32_t>(b % static_cast<std::size_t>(blockRows)) * range;
    blocks[g].ExtractRange(plane, width, x, y, range);
    pointers[g] = &blocks[g];
    outs[g] = &slots[g].bits;
    texts[g] = &slots[g].text;
  }
  coder.CodeBlocks(pointers, count, outs, texts);
}

}  // namespace

bool PlaneRun::Run(const std::uint8_t* plane, unsigned threads) {
  const auto blocks = static_cast<std::size_t>(blockCols_) * static_cast<std::size_t>(blockRows_);
  if (blocks == 0) return true;
  // Groups of neighbouring blocks, searched together; small enough that every thread
  // has several to take. The reference takes them one by one.
  const std::size_t perGroup =
      settings_.reference
          ? 1
          : std::clamp<std::size_t>(blocks / (std::size_t{threads} * 8), 1, kMaxTile);
  std::unique_ptr<Slot[]> slots(new Slot[blocks]);
  const auto width = static_cast<std::int16_t>(picture_.codedWidth);

  // Several threads take the groups as GroupBlocks orders them, by each block's
  // variance; each block is coded into its own slot. One thread takes them in block
  // order, so that each is reported as soon as it is done.
  std::vector<double> variances;
  if (threads > 1) {
    variances.resize(blocks);
    Square block;
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto x = static_cast<std::int32_t>(b / static_cast<std::size_t>(blockRows_)) * range_;
      const auto y = static_cast<std::int32_t>(b % static_cast<std::size_t>(blockRows_)) * range_;
      block.ExtractRange(plane, width, x, y, range_);
      variances[b] = block.variance;
    }
  }
  const BlockGroups groups = GroupBlocks(variances.data(), blocks, perGroup, threads);
  auto groupAt = [&](std::size_t g) {
    const std::size_t first = groups.firsts[g];
    return std::pair{first, static_cast<unsigned>(groups.firsts[g + 1] - first)};
  };
  return platform::ParallelFor(
      groups.Count(), threads,
      [&](std::size_t g) {
        const auto [first, count] = groupAt(g);
        BlockCoder coder(settings_, picture_.domainCache);
        CodeGroup(coder, plane, width, range_, blockRows_, first, count, &slots[first]);
      },
      // This thread appends the slots in block order as they complete; once the sink
      // cancels the run, the workers finish the groups they hold and take no more.
      [&](std::size_t g) {
        const auto [first, count] = groupAt(g);
        for (std::size_t b = first; b < first + count; ++b) {
          ++progress_.blocksDone;
          picture_.stream.AppendStream(slots[b].bits);
          slots[b].bits.Release();
          Report(slots[b].text);
          std::string().swap(slots[b].text);
          if (sink_.Cancelled()) return false;
        }
        return true;
      },
      groups.order.empty() ? nullptr : groups.order.data());
}

}  // namespace fif
