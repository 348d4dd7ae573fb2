#include <algorithm>
#include <limits>
#include <memory>

#include "platform/parallel.h"
#include "rd/block_search.h"
#include "rd/domain_pool.h"
#include "rd/work.h"

namespace fif::rd {

namespace {

constexpr unsigned kJobChunk = 64;  // ranges per work item of the search

}  // namespace

void Search(Work& w, double flatEnough, bool rescan, double progressFrom, double progressTo) {
  for (auto& plane : w.choices) {
    for (Choice& c : plane) {
      c.matchError = std::numeric_limits<double>::infinity();
    }
  }
  if (!w.g.HasDomains()) return;
  struct Task {
    unsigned plane, level, first, count;
  };
  std::vector<Task> tasks;
  std::vector<std::pair<unsigned, unsigned>> pools;
  std::vector<unsigned> active[3][8];
  for (unsigned p = 0; p < 3; ++p) {
    for (unsigned level = 0; level < w.g.levels; ++level) {
      const LevelRanges& lr = w.ranges[p][level];
      std::vector<unsigned>& list = active[p][level];
      for (unsigned k = 0; k < lr.nodes.size(); ++k) {
        if (w.choices[p][lr.nodes[k]].flatError > flatEnough) list.push_back(k);
      }
      if (list.empty()) continue;
      if (rescan) pools.emplace_back(p, level);
      for (unsigned first = 0; first < list.size(); first += kJobChunk) {
        tasks.push_back(
            {p, level, first,
             std::min<unsigned>(kJobChunk, static_cast<unsigned>(list.size()) - first)});
      }
    }
  }
  std::vector<std::unique_ptr<DomainPool>> built(3 * w.g.levels);
  platform::ParallelFor(static_cast<unsigned>(pools.size()), w.threads, [&](unsigned index) {
    const auto [p, level] = pools[index];
    auto pool = std::make_unique<DomainPool>();
    pool->Build(w.g, w.source[p].data(), w.g.Side(level));
    built[p * w.g.levels + level] = std::move(pool);
  });
  SearchSettings settings{w.options.maxScaleQ, w.options.candidates};
  // After each task, in task order.
  auto tick = [&](std::size_t task) {
    if (w.options.progress) {
      w.options.progress(progressFrom + (progressTo - progressFrom) *
                                            static_cast<double>(task + 1) /
                                            static_cast<double>(tasks.size()));
    }
    return true;
  };
  platform::ParallelFor(
      static_cast<unsigned>(tasks.size()), w.threads,
      [&](unsigned index) {
        const Task& t = tasks[index];
        const LevelRanges& lr = w.ranges[t.plane][t.level];
        const std::vector<unsigned>& list = active[t.plane][t.level];
        const unsigned n2 = lr.side * lr.side;
        std::uint32_t* shortlists = w.shortlists[t.plane][t.level].data();
        RangeJob jobs[kJobChunk];
        for (unsigned k = 0; k < t.count; ++k) {
          const unsigned at = list[t.first + k];
          jobs[k] = {lr.samples.data() + static_cast<std::size_t>(at) * n2,
                     &w.choices[t.plane][lr.nodes[at]],
                     shortlists + static_cast<std::size_t>(at) * settings.candidates};
        }
        SearchRanges(w.g, built[t.plane * w.g.levels + t.level].get(), lr.side,
                     w.source[t.plane].data(), jobs, t.count, settings);
      },
      tick);
}

}  // namespace fif::rd
