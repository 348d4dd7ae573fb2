#pragma once
// The inner operations that the coder's search repeats millions of times, reached
// through one table chosen once at start. The scalar versions in kernels_scalar.cpp
// are the reference: every faster variant must give identical results on every
// input, and SelectKernels(KernelPath::Scalar) forces the reference everywhere.
//
// Sums of samples and of their products are exact integers; a double accumulator fed
// the same integers in any order gives the same value (all totals stay below 2^53),
// so integer accumulation is the reference form.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fif {

namespace screen {
struct Input;
struct Hit;
}  // namespace screen
namespace sketch {
struct Tile;
struct Query;
}  // namespace sketch

// What fitHits needs of a range block and of a level's domains (indexed by entry).
struct FitInput {
  unsigned count;
  std::uint32_t rangeSum;
  const std::uint32_t* sums;
  const double* spreads;
  const double* means;
};

// fit8 of one hit, its wanted candidates packed in isometry order: candidate j is
// isometry isometries[j], the j-th set bit of the hit's mask, with scales[j] and
// offsets[j], and bit j of `accepted` as fit's result for it (no bit from the mask's
// count on). Packed, the candidates of most hits fill one register of four.
struct FittedHit {
  double scales[8];
  double offsets[8];
  std::uint8_t isometries[8];
  unsigned accepted;
};

// The order in which mapErrorWithin may sum a range block's samples, eight at a time
// (MapOrderOf makes it): where the sum passes its limit moves, never the result.
struct MapOrder {
  // The first sample of each eight, count / 8 of them, in order.
  const std::uint16_t* eights;
  // The range block's samples in that order, widened, each sixteen (two eights a and b)
  // as a0-a3 b0-b3 a4-a7 b4-b7: the order in which packing two registers of eight 32-bit
  // lanes to 16 bits leaves them.
  const std::int16_t* range;
};

// What the search's maps need of a range block and of a level's domains.
struct MapInput {
  unsigned count;
  const std::uint8_t* domains;        // the level's samples, `count` an entry
  const std::uint8_t* const* ranges;  // the range block's eight turned versions
  const MapOrder* orders;             // their map orders, or null
  // False where mapWalk's maps of 256 samples may leave out their check after the
  // first sixteen (a table's choice; no stop changes).
  bool firstCheck = true;
};

// Where a walk through a fitted group of hits stands: at hit `hit`, with its candidates
// not yet mapped in `left` (bits of its FittedHit's `accepted`).
struct MapCursor {
  unsigned hit;
  unsigned left;
};

// Where a walk stopped: at candidate `candidate` of hit `hit`, whose total is `total`; at
// a flat hit (candidate kFlatCandidate), whose one candidate takes no map; or at the
// group's end (hit is the group's size).
struct MapStop {
  unsigned hit;
  unsigned candidate;
  std::uint64_t total;
};
inline constexpr unsigned kFlatCandidate = 8;

struct Kernels {
  const char* name;

  // Point-samples a side x side block from the window at (col, row), taking every
  // factor-th sample of every factor-th row; returns the samples' sum and the sum of
  // their squares.
  void (*extractDomain)(const std::uint8_t* plane, std::int16_t width, std::int32_t col,
                        std::int32_t row, unsigned side, unsigned factor, std::uint8_t* out,
                        std::uint32_t* sum, std::uint64_t* squares);

  // Sum of a[i] * b[i] over `count` samples.
  std::uint64_t (*dot)(const std::uint8_t* a, const std::uint8_t* b, unsigned count);

  // The dot products of eight blocks of `count` samples, stored one after the other in
  // `blocks` and widened to 16 bits (values 0..255), against one block `b`: the form the
  // coder keeps its eight turned range blocks in, so that only the domain is widened in
  // the loop. Every product sum of up to 128 x 128 samples fits 32 bits.
  void (*dot8Wide)(const std::int16_t* blocks, const std::uint8_t* b, unsigned count,
                   std::uint32_t out[8]);

  // The least-squares scale and offset from the sums; true when both lie in the
  // accepted window (0 <= scale <= 3, -255 <= offset <= 255).
  bool (*fit)(std::uint64_t dot, unsigned count, std::uint32_t rangeSum, std::uint32_t domainSum,
              double domainSpread, double domainMean, double* scale, double* offset);

  // fit for the dot products of one domain's isometries in `wanted` at once; bit k of
  // the result is fit's result for dots[k] where bit k of `wanted` is set, and the other
  // bits are 0 (a variant may leave their scales and offsets unset).
  unsigned (*fit8)(const std::uint32_t dots[8], unsigned wanted, unsigned count,
                   std::uint32_t rangeSum, std::uint32_t domainSum, double domainSpread,
                   double domainMean, double scales[8], double offsets[8]);

  // fit of the wanted candidates of hits[0 .. n) of a screen, each hit's dot products
  // and mask against its domain entry's sums in `in`, into out[0 .. n) (FittedHit); a
  // flat hit (screen::kFlat) is left out, and its place in `out` as it was.
  void (*fitHits)(const FitInput& in, const screen::Hit* hits, unsigned n, FittedHit* out);

  // Sum over i of (range[i] - clamp(trunc(domain[i] * scale + offset), 0, 255))^2:
  // the candidate map and its squared error in one sweep.
  std::uint64_t (*mapError)(const std::uint8_t* domain, const std::uint8_t* range, unsigned count,
                            double scale, double offset);

  // mapError when that total is at most `limit`, else limit + 1: a variant may stop as
  // soon as the part summed exceeds the limit (every term is a square). A variant may
  // sum in `order` (null: none) when count is a whole number of sixteens.
  std::uint64_t (*mapErrorWithin)(const std::uint8_t* domain, const std::uint8_t* range,
                                  unsigned count, double scale, double offset, std::uint64_t limit,
                                  const MapOrder* order);

  // The maps of fitted hits[0 .. n) in order from `cursor` on, hit by hit and each hit's
  // candidates in `left` in order, each mapErrorWithin(limit) of its domain entry and
  // isometry, up to the first whose total is at most `limit` or a flat hit with its
  // candidate left; the cursor moves past it. The candidates of hit h are fits[h]'s
  // accepted ones (a flat hit's: bit 0), read when the walk comes to it.
  MapStop (*mapWalk)(const MapInput& in, const screen::Hit* hits, const FittedHit* fits, unsigned n,
                     std::uint64_t limit, MapCursor& cursor);

  // The coder's screen of domains [first, last) of a level against the eight turned
  // versions of a range block (screen.h, whose screen::Scan is the reference): the
  // entries that are flat or have an isometry that must be evaluated, in entry order,
  // up to `capacity` of them, each with its mask (bit k, or screen::kFlat) and, unless
  // flat, its eight dot products; returns their count. A full batch ends at its last
  // hit.
  unsigned (*screen)(const screen::Input& in, std::size_t first, std::size_t last,
                     screen::Hit* hits, unsigned capacity);

  // The tile screen of domains [first, last) for ranges ins[0 .. ranges) of one level
  // at a side it serves (screen_tile.h, whose screen::ScanTile is the reference; each
  // input has its pairs): range t's hits in entry order at hits[t * stride ...], as
  // many as counts[t]. stride is at least last - first, ranges at most kTileRanges.
  void (*screenTile)(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                     std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts);

  // The rate-distortion coder's sketch scores of the 64 domains of a tile against one
  // range (sketch.h, whose sketch::ScoreTile is the reference); true when any is below
  // the query's bar.
  bool (*scoreSketches)(const sketch::Tile& tile, const sketch::Query& query, float out[64]);
};

enum class KernelPath { Scalar, Fastest };

// The active table. Chosen on first use (Fastest unless built with FIF_FORCE_SCALAR)
// or by SelectKernels, which a program calls once at start, before any coding.
// Fastest is the widest variant this processor runs (AVX2, else SSE2).
const Kernels& GetKernels();
void SelectKernels(KernelPath path);
// A particular table (one of RunnableKernels), for tests and benchmarks.
void SelectKernels(const Kernels& table);

// The reference table, for tests that compare variants against it.
const Kernels& ScalarKernels();

// Every table this processor can run, the reference first; for tests and benchmarks.
// Null-terminated.
const Kernels* const* RunnableKernels();

// 1 / count when count is a power of two, else 0. Then x / count and x * (1 / count) are
// the same real number and round alike, to the bit; the product costs far less.
inline double ExactInverse(unsigned count) {
  if (count == 0 || (count & (count - 1)) != 0) return 0.0;
  const std::uint64_t bits = (std::uint64_t{1023} - std::countr_zero(count)) << 52;
  double inverse;
  std::memcpy(&inverse, &bits, sizeof inverse);
  return inverse;
}

// The map order of a range block of a whole number of sixteens: its eights whose
// samples lie farthest from the block's mean first (ties in place), so that a candidate
// which cannot be chosen passes its limit after fewer of them: where the range has its
// detail, a domain that does not follow it errs most. `eights` takes count / 8 entries,
// `arranged` count samples.
MapOrder MapOrderOf(const std::uint8_t* range, unsigned count, std::uint16_t* eights,
                    std::int16_t* arranged);
// The MapOrder of given eights (a permutation of the block's).
MapOrder ArrangeMapOrder(const std::uint8_t* range, unsigned count, const std::uint16_t* eights,
                         std::int16_t* arranged);

// One sample of the affine map as the decoder and coder both define it.
inline std::uint8_t MapSample(std::uint8_t sample, double scale, double offset) {
  const double v = static_cast<double>(sample) * scale + offset;
  // trunc toward zero, then clamp to 0..255, without converting out-of-range doubles.
  if (!(v >= 1.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(v));
}

}  // namespace fif
