#include "encoder/parameters.h"

#include <cstdio>

#include "format/format.h"

bool ParseParameters(int argc, const char* const* argv, Parameters* out) {
  if (argc != 4) return false;
  int r = 0, s = 0, f = 0;
  float t = 0.0f;
  if (std::sscanf(argv[3], "[%d,%d,%f,%d]", &r, &s, &t, &f) != 4) return false;
  // Kept as their low 16 bits, then held to what the format can carry.
  const auto range = static_cast<std::uint16_t>(r);
  const auto step = static_cast<std::uint16_t>(s);
  if (range == 0 || range > fif::kMaxRange || (range & (range - 1)) != 0) return false;
  if (step < 1 || step > fif::kMaxDomainStep) return false;
  out->inputPath = argv[1];
  out->outputPath = argv[2];
  out->range = range;
  out->step = step;
  out->tolerance = static_cast<double>(t);
  out->bestMatch = f != 0;
  return true;
}
