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

bool PlaneRun::Serial(const std::uint8_t* plane) {
  BlockCoder coder(settings_, picture_.domainCache);
  Square block;
  std::string text;
  const auto width = static_cast<std::int16_t>(picture_.codedWidth);
  for (std::int32_t x = 0; x < picture_.codedWidth; x += range_) {
    for (std::int32_t y = 0; y < picture_.codedHeight; y += range_) {
      ++progress_.blocksDone;
      block.ExtractRange(plane, width, x, y, range_);
      text.clear();
      coder.CodeBlock(block, picture_.stream, text);
      Report(text);
      if (sink_.Cancelled()) return false;
    }
  }
  return true;
}

bool PlaneRun::Parallel(const std::uint8_t* plane, unsigned threads) {
  // One cache line each at least: neighbouring blocks are coded on different threads.
  struct alignas(64) Slot {
    StreamBuffer bits;
    std::string text;
  };
  const auto blocks = static_cast<std::size_t>(blockCols_) * static_cast<std::size_t>(blockRows_);
  std::unique_ptr<Slot[]> slots(new Slot[blocks]);
  std::vector<char> done(blocks, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  const auto width = static_cast<std::int16_t>(picture_.codedWidth);

  // Blocks are taken by whichever thread is free, the busiest-looking first (those
  // of largest variance split deepest), so that the plane does not end waiting for
  // one long block; each is coded into its own slot.
  std::vector<std::uint32_t> order(blocks);
  {
    std::vector<double> variance(blocks);
    Square block;
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto x = static_cast<std::int32_t>(b / static_cast<std::size_t>(blockRows_)) * range_;
      const auto y = static_cast<std::int32_t>(b % static_cast<std::size_t>(blockRows_)) * range_;
      block.ExtractRange(plane, width, x, y, range_);
      variance[b] = block.variance;
      order[b] = static_cast<std::uint32_t>(b);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t c) { return variance[a] > variance[c]; });
  }
  auto work = [&] {
    BlockCoder coder(settings_, picture_.domainCache);
    Square block;
    for (;;) {
      const std::size_t taken = next.fetch_add(1);
      if (taken >= blocks) return;
      const std::size_t b = order[taken];
      const auto x = static_cast<std::int32_t>(b / static_cast<std::size_t>(blockRows_)) * range_;
      const auto y = static_cast<std::int32_t>(b % static_cast<std::size_t>(blockRows_)) * range_;
      block.ExtractRange(plane, width, x, y, range_);
      coder.CodeBlock(block, slots[b].bits, slots[b].text);
      {
        std::lock_guard<std::mutex> lock(mutex);
        done[b] = 1;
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
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[b] != 0; });
    }
    ++progress_.blocksDone;
    picture_.stream.AppendStream(slots[b].bits);
    slots[b].bits.Release();
    Report(slots[b].text);
    std::string().swap(slots[b].text);
    if (sink_.Cancelled()) {
      // The workers finish the blocks they hold and take no more.
      next.store(blocks);
      complete = false;
    }
  }
  for (std::thread& w : workers) w.join();
  return complete;
}
