#pragma once
// The encoder's command line: input path, output path and "[R,S,T,F]".
#include <cstdint>

namespace fif {

struct Parameters {
  const char* inputPath = nullptr;
  const char* outputPath = nullptr;
  std::uint16_t range = 0;  // R: side of the top-level blocks
  std::uint16_t step = 0;   // S: distance between domain positions
  double tolerance = 0.0;   // T: error tolerance, as scanned (single precision)
  bool bestMatch = false;   // F != 0: best match over all candidates
};

// False when the arguments are rejected: not exactly three, a parameter string that
// does not scan as four numbers, R and S that cannot make a valid file (R a power of
// two from 1 to 128, S from 1 to 255, as written: never reduced to 16 bits first), or a
// T that is not a finite number. Text after the fourth number is not checked.
bool ParseParameters(int argc, const char* const* argv, Parameters* out);

// The "[R,S,T,F]" string alone, held to the same limits; the paths are left as they are.
bool ParseParameterString(const char* text, Parameters* out);

}  // namespace fif
