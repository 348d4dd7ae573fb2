#pragma once
// A decoding's result as plain values, for comparing the two decoding methods.
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/decoder.h"

namespace fif::testing {

struct Decoded {
  DecodeStatus status = DecodeStatus::Ok;
  std::string fault;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t rowFill = 0;
  std::vector<std::uint8_t> pixels;  // the bitmap's rows, fill bytes included

  bool operator==(const Decoded&) const = default;
};

Decoded DecodeWith(const std::vector<std::uint8_t>& file, const DecodeOptions& options);
Decoded DecodeWith(const std::vector<std::uint8_t>& file, DecodeMethod method,
                   unsigned passes = 10);

}  // namespace fif::testing
