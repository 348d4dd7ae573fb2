#pragma once
// The Match candidates of range blocks against one domain pool: the pool's sketches
// pick the few most promising domains and isometries, then each is measured with the
// decoder's own sample map at the nearby quantised scales and offsets.
#include <cstdint>
#include <vector>

#include "rd/choice.h"
#include "rd/domain_pool.h"
#include "rd/geometry.h"
#include "rd/shortlists.h"

namespace fif::rd {

struct SearchSettings {
  unsigned maxScaleQ = 37;
  unsigned candidates = 8;
};

// One range block to search for: its samples, n x n row-major, where its best Match
// goes, and which of `lists` is its shortlist of `candidates` pool vectors.
struct RangeJob {
  const std::uint8_t* samples;
  MatchChoice* out;
  std::size_t list;
};

// Fills *out for every job (all of side n) with the best
// Match among its shortlist, measured against `source`; a job with no usable candidate
// keeps an infinite error. With a pool, the shortlists are first made afresh from it;
// without one, those of an earlier search are measured again.
void SearchRanges(const Geometry& g, const DomainPool* pool, unsigned n, const std::uint8_t* source,
                  const RangeJob* jobs, unsigned jobCount, Shortlists* lists,
                  const SearchSettings& settings);

// The exact squared error of the best quantised map of one domain position and
// isometry onto `range` (n x n), and its parameters. Measures with MapSample.
double MeasureCandidate(const Geometry& g, const std::uint8_t* source, unsigned n,
                        const std::uint8_t* range, std::uint32_t rangeSum, unsigned i, unsigned j,
                        unsigned isometry, unsigned maxScaleQ, MatchParams* out);

}  // namespace fif::rd
