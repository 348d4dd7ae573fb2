#pragma once
// The rate-distortion coder's sketch scoring, one of the kernel table's operations
// (kernels.h: scoreSketches). A sketch is a block reduced to 4 x 4 cell means less the
// block mean; a tile holds the sketches of 64 domain vectors, laid out so that one
// 16-bit multiply-add takes two cells of eight domains.
#include <cstdint>

namespace fif::sketch {

inline constexpr unsigned kCells = 16;  // 4 x 4
inline constexpr unsigned kTile = 64;

// Domain sketch values are in 1/64 of a sample (at most 255 * 64 in magnitude).
inline constexpr float kUnit = 64.0f;

struct Tile {
  std::int16_t sketch[kCells / 2][kTile][2];
  float energy[kTile];     // sum of squared deviations from the mean, full resolution
  float invEnergy[kTile];  // 0 for a flat domain
};

// One range's sketch (values at most 2047 in magnitude), the unit its dot products are
// counted in, the largest scale and the score to beat.
struct Query {
  const std::int16_t* range;  // kCells values
  float unit, smax, bar;
};

// The estimate of how much the best scale (clamped to 0..smax) lowers the range's
// squared error below that of its mean, s * (s * energy - 2 * dot), for each domain of
// the tile: the same integers and float operations in the same order on every path.
inline void Finish(const Tile& t, const Query& q, unsigned v, std::int32_t dotUnits, float* out) {
  const float dot = static_cast<float>(dotUnits) * q.unit;
  float s = dot * t.invEnergy[v];
  s = s < 0.0f ? 0.0f : s;
  s = s > q.smax ? q.smax : s;
  out[v] = s * (s * t.energy[v] - 2.0f * dot);
}

// The reference: out[v] for every domain of the tile; true when any is below the bar.
inline bool ScoreTile(const Tile& t, const Query& q, float out[kTile]) {
  bool any = false;
  for (unsigned v = 0; v < kTile; ++v) {
    std::int32_t dot = 0;
    for (unsigned p = 0; p < kCells / 2; ++p)
      dot += q.range[2 * p] * t.sketch[p][v][0] + q.range[2 * p + 1] * t.sketch[p][v][1];
    Finish(t, q, v, dot, out);
    any = any || out[v] < q.bar;
  }
  return any;
}

}  // namespace fif::sketch
