#pragma once
// What a coding context needs of the picture and the parameters (Picture::Settings).
#include <cstdint>

namespace fif {

struct CoderSettings {
  double threshold = 0.0;
  std::uint8_t bestMatch = 0;
  std::int32_t domainCols = 0;
  std::int32_t domainRows = 0;
  std::uint8_t colBits = 0;
  std::uint8_t rowBits = 0;
  // The plain search of every candidate, without bounds.
  bool reference = false;
};

}  // namespace fif
