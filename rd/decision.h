#pragma once
// The rate-distortion quadtree: for a lambda, every top-level block's cheapest coding
// of squared error + lambda x bits over Flat, Match and Split, decided bottom-up from
// the node choices; then the records it implies.
#include <cstdint>
#include <vector>

#include "format/stream_buffer.h"
#include "rd/choice.h"
#include "rd/geometry.h"

namespace fif::rd {

enum class Kind : std::uint8_t { Flat, Match, Split };

struct PlaneDecision {
  std::vector<Kind> kinds;               // per node, as PlaneChoices
  std::uint64_t bits = 0;                // stream bits of the plane's records
  double error = 0.0;                    // squared error the choices promise
  std::vector<std::uint32_t> blockBits;  // per top-level block
  std::vector<double> blockError;        // per top-level block, as promised
};

void Decide(const Geometry& g, const PlaneChoices& choices, double lambda, PlaneDecision* out);

// Sizes the tables Decide fills. Sized on the thread that hands Decide to workers, they
// are not allocated in the workers' own heaps, which keep what they once held.
void SizeDecision(const Geometry& g, PlaneDecision* out);

// Appends the plane's records to `stream`. `plane` is the original, for the raw
// samples of 2 x 2 blocks.
void Emit(const Geometry& g, const PlaneChoices& choices, const PlaneDecision& decision,
          const std::uint8_t* plane, StreamBuffer* stream);

}  // namespace fif::rd
