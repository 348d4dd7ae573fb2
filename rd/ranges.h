#pragma once
// The range blocks of one plane, cut once from the input: every node's best constant
// and, for each level that can hold a Match (side 4 and up), the nodes' samples.
#include <cstdint>
#include <vector>

#include "rd/choice.h"
#include "rd/geometry.h"

namespace fif::rd {

struct LevelRanges {
  unsigned side = 0;
  std::vector<unsigned> nodes;        // positions in PlaneChoices
  std::vector<std::uint8_t> samples;  // side x side per node, row-major
};

// Sizes `choices` for the plane and fills every node's Flat value and error.
void PrepareRanges(const Geometry& g, const std::uint8_t* plane, PlaneChoices* choices,
                   std::vector<LevelRanges>* levels);

}  // namespace fif::rd
