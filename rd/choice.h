#pragma once
// What each quadtree node could be written as, with the squared error each costs. The
// search fills these once per domain source; any lambda is then decided from them.
#include <cstdint>
#include <limits>
#include <vector>

#include "format/records.h"
#include "rd/geometry.h"

namespace fif::rd {

// A Match as the file stores it.
using MatchParams = MatchRecord;

struct Choice {
  double flatError = 0.0;  // squared error of the best constant
  std::uint8_t flatValue = 0;
  double matchError = std::numeric_limits<double>::infinity();  // none when infinite
  MatchParams match;
};

// The choices of every node of every top-level block of one plane:
// [block * nodesPerBlock + NodeIndex(level, qx, qy)].
using PlaneChoices = std::vector<Choice>;

}  // namespace fif::rd
