#pragma once
// What each quadtree node could be written as, with the squared error each costs. The
// search fills these once per domain source; any lambda is then decided from them.
// Every error is a whole number below 2^31 (at most 255^2 x 128^2), kept exactly in 32
// bits: the tables stay small on large pictures.
#include <cstdint>
#include <limits>
#include <vector>

#include "format/records.h"
#include "rd/geometry.h"

namespace fif::rd {

// A Match as the file stores it.
using MatchParams = MatchRecord;

inline constexpr std::uint32_t kNoMatch = 0xFFFFFFFF;

// The best Match of one searched node.
struct MatchChoice {
  std::uint32_t error = kNoMatch;  // squared error; kNoMatch when there is none
  MatchParams params;

  double Error() const {
    return error == kNoMatch ? std::numeric_limits<double>::infinity() : error;
  }
};

// The choices of every node of every top-level block of one plane. The best constant
// of every node, [block * nodesPerBlock + NodeIndex(level, qx, qy)], comes from the
// picture and stays; the Matches, only for the nodes of the searched levels (the first
// of each block), [block * searchedPerBlock + NodeIndex(level, qx, qy)], change with
// every search.
struct PlaneChoices {
  std::vector<std::uint32_t> flatError;  // squared error of the best constant
  std::vector<std::uint8_t> flatValue;
  std::vector<MatchChoice> matches;

  double MatchError(const Geometry& g, unsigned block, unsigned node) const {
    return node < g.searchedPerBlock
               ? matches[std::size_t{block} * g.searchedPerBlock + node].Error()
               : std::numeric_limits<double>::infinity();
  }
};

}  // namespace fif::rd
