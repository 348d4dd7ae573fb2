#include <algorithm>

#include "platform/parallel.h"
#include "rd/block_search.h"
#include "rd/domain_pool.h"
#include "rd/ranges.h"
#include "rd/work.h"

namespace fif::rd {

namespace {

constexpr unsigned kJobChunk = 64;  // ranges per work item of the search

// The nodes of one searched level of one plane that need a search, and their tasks.
struct Group {
  unsigned plane, level;
  std::vector<unsigned> nodes;  // in LevelNodes order
  std::size_t firstTask = 0;    // of all groups' tasks, for the progress
};

std::size_t Tasks(const Group& group) {
  return (group.nodes.size() + kJobChunk - 1) / kJobChunk;
}

}  // namespace

void Search(Work& w, double flatEnough, bool rescan, double progressFrom, double progressTo) {
  for (PlaneChoices& plane : w.choices) {
    for (MatchChoice& m : plane.matches) m.error = kNoMatch;
  }
  std::vector<Group> groups;
  std::size_t tasks = 0;
  for (unsigned p = 0; p < 3; ++p) {
    for (unsigned level = 0; level < w.g.searchedLevels; ++level) {
      Group group{p, level, {}, tasks};
      const std::uint32_t* flatError = w.choices[p].flatError.data();
      for (unsigned k = 0; k < LevelNodes(w.g, level); ++k) {
        const NodePlace at = PlaceOf(level, k);
        if (flatError[std::size_t{at.block} * w.g.nodesPerBlock + at.node] > flatEnough) {
          group.nodes.push_back(k);
        }
      }
      if (group.nodes.empty()) continue;
      tasks += Tasks(group);
      groups.push_back(std::move(group));
    }
  }
  const SearchSettings settings{w.options.maxScaleQ, w.options.candidates};
  // One level's pool at a time, each built into the same tables: a pool is as large as
  // the domain grid, whatever the level.
  DomainPool pool;
  for (const Group& group : groups) {
    const unsigned n = w.g.Side(group.level);
    const std::uint8_t* source = w.source[group.plane].data();
    if (rescan) pool.Build(w.g, source, n, w.threads);
    Shortlists& lists = w.shortlists[group.plane][group.level];
    MatchChoice* matches = w.choices[group.plane].matches.data();
    const std::uint8_t* plane = w.picture->data[group.plane].data();
    // After each task, in task order.
    auto tick = [&](std::size_t task) {
      if (w.options.progress) {
        w.options.progress(progressFrom + (progressTo - progressFrom) *
                                              static_cast<double>(group.firstTask + task + 1) /
                                              static_cast<double>(tasks));
      }
      return true;
    };
    platform::ParallelFor(
        Tasks(group), w.threads,
        [&](std::size_t task) {
          const std::size_t first = task * kJobChunk;
          const auto count =
              static_cast<unsigned>(std::min<std::size_t>(kJobChunk, group.nodes.size() - first));
          const std::size_t n2 = std::size_t{n} * n;
          std::vector<std::uint8_t> samples(count * n2);
          RangeJob jobs[kJobChunk];
          for (unsigned r = 0; r < count; ++r) {
            const unsigned k = group.nodes[first + r];
            const NodePlace at = PlaceOf(group.level, k);
            CutNode(w.g, plane, group.level, k, samples.data() + r * n2);
            jobs[r] = {samples.data() + r * n2,
                       matches + std::size_t{at.block} * w.g.searchedPerBlock + at.node, k};
          }
          SearchRanges(w.g, rescan ? &pool : nullptr, n, source, jobs, count, &lists, settings);
        },
        tick);
  }
}

}  // namespace fif::rd
