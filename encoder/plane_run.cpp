#include "encoder/plane_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/square.h"
#include "encoder/block_coder.h"
#include "encoder/domain_search.h"
#include "encoder/picture.h"
#include "format/stream_buffer.h"

PlaneRun::PlaneRun(Picture& picture, std::uint16_t range, const CodingOptions& options,
                   ProgressSink& sink)
    : picture_(picture),
      range_(range),
      settings_(picture.Settings(options.reference)),
      threads_(options.reference ? 1 : ThreadsFor(options.threads)),
      sink_(sink),
      blockCols_(picture.codedWidth / range),
      blockRows_(picture.codedHeight / range) {
  progress_.blocksTotal = 3 * ((picture.codedWidth * picture.codedHeight) / (range * range));
}

bool PlaneRun::CodePlane(const std::uint8_t* plane) {
  const auto blocks = static_cast<unsigned>(blockCols_ * blockRows_);
  const unsigned threads = threads_ < blocks ? threads_ : blocks;
  return threads <= 1 ? Serial(plane) : Parallel(plane, threads);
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

bool PlaneRun::Serial(const std::uint8_t* plane) {
  BlockCoder coder(settings_, picture_.domainCache);
  Slot slots[kMaxTile];
  const auto width = static_cast<std::int16_t>(picture_.codedWidth);
  const auto blocks = static_cast<std::size_t>(blockCols_) * static_cast<std::size_t>(blockRows_);
  for (std::size_t first = 0; first < blocks; first += kMaxTile) {
    const auto count = static_cast<unsigned>(std::min<std::size_t>(kMaxTile, blocks - first));
    for (unsigned g = 0; g < count; ++g) {
      slots[g].bits.Release();
      slots[g].bits.bitPos = 0;
      slots[g].text.clear();
    }
    CodeGroup(coder, plane, width, range_, blockRows_, first, count, slots);
    for (unsigned g = 0; g < count; ++g) {
      ++progress_.blocksDone;
      picture_.stream.AppendStream(slots[g].bits);
      Report(slots[g].text);
      if (sink_.Cancelled()) return false;
    }
  }
  return true;
}

bool PlaneRun::Parallel(const std::uint8_t* plane, unsigned threads) {
  const auto blocks = static_cast<std::size_t>(blockCols_) * static_cast<std::size_t>(blockRows_);
  // Groups of neighbouring blocks, searched together; small enough that every thread
  // has several to take.
  const std::size_t perGroup =
      std::clamp<std::size_t>(blocks / (std::size_t{threads} * 8), 1, kMaxTile);
  const std::size_t groups = (blocks + perGroup - 1) / perGroup;
  std::unique_ptr<Slot[]> slots(new Slot[blocks]);
  std::vector<char> done(groups, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  const auto width = static_cast<std::int16_t>(picture_.codedWidth);

  // Groups are taken by whichever thread is free, the busiest-looking first (those
  // of largest variance split deepest), so that the plane does not end waiting for
  // one long group; each block is coded into its own slot.
  std::vector<std::uint32_t> order(groups);
  {
    std::vector<double> variance(groups, 0.0);
    Square block;
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto x = static_cast<std::int32_t>(b / static_cast<std::size_t>(blockRows_)) * range_;
      const auto y = static_cast<std::int32_t>(b % static_cast<std::size_t>(blockRows_)) * range_;
      block.ExtractRange(plane, width, x, y, range_);
      variance[b / perGroup] += block.variance;
    }
    for (std::size_t g = 0; g < groups; ++g) order[g] = static_cast<std::uint32_t>(g);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t c) { return variance[a] > variance[c]; });
  }
  auto work = [&] {
    BlockCoder coder(settings_, picture_.domainCache);
    for (;;) {
      const std::size_t taken = next.fetch_add(1);
      if (taken >= groups) return;
      const std::size_t g = order[taken];
      const std::size_t first = g * perGroup;
      const auto count = static_cast<unsigned>(std::min(perGroup, blocks - first));
      CodeGroup(coder, plane, width, range_, blockRows_, first, count, &slots[first]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        done[g] = 1;
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (...) {
      break;  // no more threads to be had: those running do the rest
    }
  }
  if (workers.empty()) work();

  // This thread appends the slots in block order as they complete.
  bool complete = true;
  for (std::size_t b = 0; b < blocks && complete; ++b) {
    if (b % perGroup == 0) {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[b / perGroup] != 0; });
    }
    ++progress_.blocksDone;
    picture_.stream.AppendStream(slots[b].bits);
    slots[b].bits.Release();
    Report(slots[b].text);
    std::string().swap(slots[b].text);
    if (sink_.Cancelled()) {
      // The workers finish the groups they hold and take no more.
      next.store(groups);
      complete = false;
    }
  }
  for (std::thread& w : workers) w.join();
  return complete;
}
