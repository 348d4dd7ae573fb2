#pragma once
// Walks the records of a stream by the format's grammar without decoding them, and
// checks what every writer must give: no code 3, Match indices inside the domain grid
// (and a Match only where a grid exists), scales the coder can produce (q <= 125),
// Split only down to side 2. Used to judge the encoder's output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/header.h"

namespace fif::fuzz {

struct WalkResult {
  std::string fault;       // empty when the stream is sound
  std::uint64_t bits = 0;  // bits the records of all three planes take
  std::uint64_t matches = 0;
};

WalkResult WalkStream(const std::uint16_t* words, std::size_t wordCount, const fif::Header& header);

}  // namespace fif::fuzz
