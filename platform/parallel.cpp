/*
 * Spreads numbered items over threads that draw positions from one shared atomic counter until it
 * reaches the count. When completion is reported, the threads mark finished items under a mutex
 * and the calling thread waits for them in item order.
 */
#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace fif::platform {

unsigned WorkersFor(unsigned requested) {
  const unsigned n = requested != 0 ? requested : UsableProcessors();
  return std::clamp(n, 1u, kMaxWorkers);
}

unsigned ProcessorsFromCpuMax(const char* line) {
  long long quota = 0, period = 0;
  if (line == nullptr || std::sscanf(line, "%lld %lld", &quota, &period) != 2) return 0;
  if (quota <= 0 || period <= 0) return 0;
  // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2.
  const long long whole = (quota + period - 1) / period;
  return whole > kMaxWorkers ? kMaxWorkers : static_cast<unsigned>(whole);
}

bool ParallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                 const std::function<bool(std::size_t)>& done, const std::uint32_t* order) {
  std::atomic<std::size_t> next{0};
  std::vector<char> finished(done ? count : 0, 0);
  std::mutex mutex;
  std::condition_variable changed;
  auto run = [&] {
    for (;;) {
      const std::size_t taken = next.fetch_add(1);
      if (taken >= count) return;
      const std::size_t item = order != nullptr ? order[taken] : taken;
      work(item);
      if (done) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          finished[item] = 1;
        }
        changed.notify_all();
      }
    }
  };
  // With `done` this thread reports; without, it works beside the others.
  const std::size_t wanted = std::min<std::size_t>(std::max(workers, 1u), count);
  // For 4 wanted workers this is 4 threads with `done` and 3 without; the test keeps a count of 0
  // from wrapping below zero.
  const std::size_t helpers = done ? wanted : wanted - (wanted > 0 ? 1 : 0);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(run);
    } catch (...) {
      break;  // no more threads to be had: those running do the rest
    }
  }
  // With `done` but no threads, the items must run before the loop below, which would otherwise
  // wait forever.
  if (!done || threads.empty()) run();
  bool complete = true;
  if (done) {
    for (std::size_t item = 0; item < count && complete; ++item) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return finished[item] != 0; });
      }
      if (!done(item)) {
        // Later draws from the counter are now at or past the count, so the threads leave after
        // their current item.
        next.store(count);
        complete = false;
      }
    }
  }
  // The threads use this function's locals by reference and must end before it returns.
  for (std::thread& t : threads) t.join();
  return complete;
}

}  // namespace fif::platform
