#include "apps/fiftool/record_stats.h"

#include "format/format.h"

namespace fif::fiftool {
namespace {

unsigned Level(unsigned range, unsigned side) {
  unsigned level = 0;
  while ((range >> level) > side) ++level;
  return level;
}

}  // namespace

PlaneCounts CountRecords(const fif::PlaneRecords& plane, unsigned range,
                         const fif::DomainGrid& grid) {
  PlaneCounts counts;
  // Split records stop at side 2; only R = 1 has blocks of side 1.
  const unsigned smallest = range >= 2 ? 2 : 1;
  for (unsigned side = range; side >= smallest; side /= 2) {
    counts.sides.push_back({});
    counts.sides.back().side = side;
  }
  for (const fif::ConstantLeaf& leaf : plane.constants) {
    SideCounts& s = counts.sides[Level(range, leaf.side)];
    ++(leaf.kind == fif::ConstantKind::Flat ? s.flat : s.split);
  }
  for (const fif::MatchLeaf& leaf : plane.matches) ++counts.sides[Level(range, leaf.side)].match;
  // From the smallest side up: four records of side n / 2 make one Split of side n.
  for (std::size_t level = counts.sides.size(); level-- > 0;) {
    SideCounts& s = counts.sides[level];
    if (level + 1 < counts.sides.size() && s.side > 2) {
      const SideCounts& below = counts.sides[level + 1];
      s.split = (below.flat + below.match + below.split) / 4;
    }
    const std::uint64_t splitBits = s.side == 2 ? fif::kRawSplitBits : fif::kCodeBits;
    s.bits = s.flat * fif::kFlatBits + s.match * fif::MatchBits(grid) + s.split * splitBits;
    counts.records += s.flat + s.match + s.split;
    counts.bits += s.bits;
  }
  return counts;
}

}  // namespace fif::fiftool
