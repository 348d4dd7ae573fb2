// The thread pool's order of completion and the worker-count rule, under an affinity
// mask and a CPU quota.
#include "platform/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace fif {

namespace {

TEST(ParallelFor, EveryItemOnceAndDoneInItemOrder) {
  for (unsigned workers : {1u, 2u, 7u, 64u}) {
    const std::size_t count = 200;
    std::vector<std::atomic<int>> runs(count);
    // Taken last-first, the slowest early: completion comes out of order.
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(count - 1 - i);
    std::vector<std::size_t> reported;
    const bool complete = platform::ParallelFor(
        count, workers,
        [&](std::size_t item) {
          if (item % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++runs[item];
        },
        [&](std::size_t item) {
          // Every item up to this one is finished.
          for (std::size_t i = 0; i <= item; ++i) EXPECT_EQ(runs[i].load(), 1);
          reported.push_back(item);
          return true;
        },
        order.data());
    EXPECT_TRUE(complete);
    ASSERT_EQ(reported.size(), count) << workers;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(reported[i], i);
      EXPECT_EQ(runs[i].load(), 1);
    }
    // Without a report the caller works beside the others.
    std::atomic<std::size_t> total{0};
    platform::ParallelFor(count, workers, [&](std::size_t item) { total += item; });
    EXPECT_EQ(total.load(), count * (count - 1) / 2);
  }
  EXPECT_TRUE(platform::ParallelFor(
      0, 4, [](std::size_t) { ADD_FAILURE(); },
      [](std::size_t) {
        ADD_FAILURE();
        return true;
      }));
}

// A report that says stop ends the run: nothing is reported after it.
TEST(ParallelFor, StopsWhenDoneSaysSo) {
  for (unsigned workers : {1u, 3u}) {
    std::atomic<std::size_t> ran{0};
    std::size_t last = 0;
    const bool complete = platform::ParallelFor(
        1000, workers, [&](std::size_t) { ++ran; },
        [&](std::size_t item) {
          last = item;
          return item < 10;
        });
    EXPECT_FALSE(complete);
    EXPECT_EQ(last, 10u);
    EXPECT_GE(ran.load(), 11u);
  }
}

TEST(Workers, FromTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &saved)) cpus.push_back(c);
  }
  for (std::size_t allowed : {std::size_t{1}, std::size_t{2}}) {
    if (allowed > cpus.size()) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t k = 0; k < allowed; ++k) CPU_SET(cpus[k], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_LE(platform::UsableProcessors(), allowed);
    EXPECT_LE(platform::WorkersFor(0), allowed);
    EXPECT_GE(platform::WorkersFor(0), 1u);
    // A request is taken as it is, within the cap.
    EXPECT_EQ(platform::WorkersFor(7), 7u);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(platform::WorkersFor(100000), platform::kMaxWorkers);
  EXPECT_LE(platform::UsableProcessors(), cpus.size());
}

TEST(Workers, FromTheCpuQuota) {
  EXPECT_EQ(platform::ProcessorsFromCpuMax("max 100000"), 0u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax("100000 100000\n"), 1u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax("150000 100000"), 2u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax("50000 100000"), 1u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax("400000 100000"), 4u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax(""), 0u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax("0 100000"), 0u);
  EXPECT_EQ(platform::ProcessorsFromCpuMax(nullptr), 0u);
}

}  // namespace

}  // namespace fif
