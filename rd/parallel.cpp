/*
 * Shares indexes among threads through one atomic counter; the caller works too and returns only
 * after all helpers have joined.
 */
#include "rd/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace rd {

unsigned DefaultThreads() {
  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

void ParallelFor(unsigned count, unsigned threads, const std::function<void(unsigned)>& fn,
                 const std::function<void(unsigned)>& tick) {
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> done{0};
  auto work = [&](bool caller) {
    for (;;) {
      // Each fetch_add yields a distinct index, so no item runs twice; a value at or past count
      // ends that thread's loop.
      const unsigned index = next.fetch_add(1);
      if (index >= count) return;
      fn(index);
      const unsigned finished = done.fetch_add(1) + 1;
      if (caller && tick) tick(finished);
    }
  };
  const unsigned helpers = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (unsigned t = 0; t < helpers; ++t) pool.emplace_back(work, false);
  work(true);
  for (std::thread& t : pool) t.join();
}

}  // namespace rd
