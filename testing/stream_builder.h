#pragma once
// Hand-made and random compressed files for the decoder's tests.
#include <cstdint>
#include <random>
#include <vector>

#include "format/header.h"

namespace fif::testing {

// Appends records field by field, as a writer lays them out.
class StreamBuilder {
 public:
  StreamBuilder(std::uint16_t width, std::uint16_t height, std::uint16_t range,
                std::uint8_t domainStep);

  StreamBuilder& Flat(std::uint8_t value);
  // A Split of side 2: samples in stream order, (x, y) = (0,0) (0,1) (1,0) (1,1).
  StreamBuilder& Raw(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  // A Split of side above 2; the four quadrant records follow.
  StreamBuilder& Split();
  StreamBuilder& Match(std::uint32_t i, std::uint32_t j, unsigned isometry, unsigned q,
                       unsigned sign, unsigned magnitude);
  // Any field, such as code 3.
  StreamBuilder& Field(unsigned width, std::uint16_t value);
  // Field for the record writers (format/records.h).
  void Append(unsigned width, std::uint16_t value) { Field(width, value); }

  std::uint64_t Bits() const { return pos_; }
  const Header& header() const { return header_; }
  const DomainGrid& grid() const { return grid_; }

  // Header and stream, N = the whole words that hold the bits written.
  std::vector<std::uint8_t> File() const;
  // The same with the stream length field set to `streamLength` and that many stream
  // bytes (zero past the bits written).
  std::vector<std::uint8_t> File(std::uint32_t streamLength) const;

 private:
  Header header_;
  DomainGrid grid_;
  std::vector<std::uint16_t> words_;
  std::uint32_t pos_ = 0;
};

// A file every reader must accept: Flat, Match (where the grid has positions, at any
// of them, the last included), raw and larger Split records, chosen at random.
std::vector<std::uint8_t> RandomValidFile(std::mt19937& rng, std::uint16_t width,
                                          std::uint16_t height, std::uint16_t range,
                                          std::uint8_t domainStep);

}  // namespace fif::testing
