#pragma once
// The compact record list: every plane's stream parsed once into the leaves of its
// quadtrees, each with its place in the plane, so that the passes apply the list
// instead of reading bits again. Parsing validates as it goes; a file it refuses
// never gets its planes allocated.
//
// What is refused: code 3; a Match whose i >= domainCols or j >= domainRows (so any
// Match when a count is below 1); a Split at side 1, which would recurse below side 2
// (only R = 1 gets there); a record ending beyond the word-padded stream or beyond
// bit 2^32.
#include <cstdint>

#include "decoder/pod_array.h"
#include "decoder/stream_image.h"

namespace fif {

enum class ConstantKind : std::uint8_t { Flat, Raw };

// A leaf whose samples are the same on every pass: a Flat block, or a side-2 Split with
// its four samples in stream order, (x, y) = (0,0) (0,1) (1,0) (1,1).
struct ConstantLeaf {
  std::uint16_t x, y;
  std::uint8_t side;
  ConstantKind kind;
  std::uint8_t samples[4];
};

// A Match leaf. (domainX, domainY) = (i, j) x domainStep: the domain window's first
// sample in the previous pass's image.
struct MatchLeaf {
  std::uint16_t x, y;
  std::uint16_t domainX, domainY;
  std::uint8_t side;
  std::uint8_t isometry;
  std::uint8_t scale;  // q
  std::uint8_t sign;
  std::uint8_t magnitude;
};

struct PlaneRecords {
  PodArray<ConstantLeaf> constants;
  PodArray<MatchLeaf> matches;
  std::uint64_t firstBit = 0;  // where the plane's first record starts
  std::uint64_t endBit = 0;    // just past its last record
};

struct RecordList {
  PlaneRecords planes[3];  // red, green, blue
};

// Parses and validates the records of all three planes. With `out` null the records are
// only validated: the re-parsing decoder needs nothing more.
DecodeStatus ParseRecords(const StreamImage& stream, RecordList* out, Fault* fault);

}  // namespace fif
