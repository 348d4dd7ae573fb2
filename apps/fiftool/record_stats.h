#pragma once
// Counts of a plane's records by kind and block side, and the bits they take, worked
// out from the parsed leaves: a Split of side n > 2 has four records of side n / 2.
#include <cstdint>
#include <vector>

#include "decoder/records.h"
#include "format/header.h"

namespace fif::fiftool {

struct SideCounts {
  unsigned side = 0;
  std::uint64_t flat = 0;
  std::uint64_t match = 0;
  std::uint64_t split = 0;  // at side 2 these carry four samples
  std::uint64_t bits = 0;
};

struct PlaneCounts {
  std::vector<SideCounts> sides;  // R first, then R / 2, ... down to the smallest side
  std::uint64_t records = 0;
  std::uint64_t bits = 0;
};

PlaneCounts CountRecords(const fif::PlaneRecords& plane, unsigned range,
                         const fif::DomainGrid& grid);

}  // namespace fif::fiftool
