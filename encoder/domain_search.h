#pragma once
// The search of one range block against every domain of its level: which candidate
// (domain column i, domain row j, isometry k, with its scale and offset) the block's
// Match record names, if any.
//
// Two searches give the same choice on every input. The reference tries every
// candidate in order: Fit, then map and error where the fit is accepted. The fast one
// takes the same candidates in the same order but skips every candidate that a
// rigorous lower bound on its error proves unable to be chosen (dsp/screen.h), and finds
// a flat domain's error in closed form.
#include <cstdint>

#include "encoder/coder_settings.h"

namespace fif {

struct DomainLevel;
struct MapOrder;

// The eight turned versions of one range block (k = 0..7, `count` samples each).
struct RangeVariants {
  const std::uint8_t* const* samples;  // samples[k]
  const std::int16_t* wide;            // all eight widened, one after the other
  unsigned count;
  std::uint32_t sum;
  std::uint64_t squares;  // sum of the squared samples
  // At sides 8 and 16, for the cell pre-bound (dsp/screen.h): the eight versions' cell
  // sums, one after the other, and the HighRoot; null when not given.
  const std::int16_t* cells = nullptr;
  double highRoot = 0.0;
  // From side 8 on: the eight versions' map orders (MapOrderOf); null when not given.
  const MapOrder* orders = nullptr;
};

struct MatchChoice {
  bool found = false;
  double error = 0.0;
  double scale = 0.0;
  double offset = 0.0;
  unsigned isometry = 0;
  std::int32_t i = 0;
  std::int32_t j = 0;
};

// First-acceptable mode: the first candidate whose error is at most the threshold.
// Best-match mode: the first candidate of the smallest error, if that error is at
// most the threshold. Otherwise found is false and the block is split.
MatchChoice SearchReference(const CoderSettings& settings, const DomainLevel& level,
                            const RangeVariants& range);
MatchChoice SearchFast(const CoderSettings& settings, const DomainLevel& level,
                       const RangeVariants& range);

// The most range blocks one tiled sweep serves at once.
inline constexpr unsigned kMaxTile = 16;

// SearchFast for `count` range blocks of one level (all of the same side), out[t] the
// choice of ranges[t]: the level's domains are swept once for up to kMaxTile blocks,
// a stretch at a time, each block taking its candidates in its own order against its
// own bound, so that every choice is the one SearchFast makes. At the sides the tile
// screen serves (dsp/screen_tile.h) one call screens a short stretch for all the open
// blocks at once.
void SearchFastTile(const CoderSettings& settings, const DomainLevel& level,
                    const RangeVariants* ranges, unsigned count, MatchChoice* out);

}  // namespace fif
