// The record-list decoder against the re-parsing reference on random valid streams of
// every shape: all range sizes, grids with and without domain positions, every pass
// count that changes which image a pass writes.
#include <gtest/gtest.h>

#include <random>

#include "testing/decoded.h"
#include "testing/stream_builder.h"

namespace fif {

namespace {

using fif::testing::DecodeWith;

TEST(Reference, RecordListMatchesReparseOnRandomStreams) {
  struct Shape {
    std::uint16_t width, height, range;
    std::uint8_t step;
  } shapes[] = {
      {64, 48, 16, 4},    {64, 48, 8, 1},   {32, 32, 4, 3}, {24, 16, 2, 1},
      {7, 9, 1, 1},       {16, 16, 16, 1},  // one domain position
      {32, 16, 8, 2},                       // domainRows 0: no Match records
      {128, 128, 128, 1}, {40, 24, 8, 255}, {40, 24, 8, 9}, {256, 8, 2, 5},
  };
  std::mt19937 rng(99);
  for (const Shape& s : shapes) {
    for (int trial = 0; trial < 4; ++trial) {
      const auto file = fif::testing::RandomValidFile(rng, s.width, s.height, s.range, s.step);
      for (unsigned passes : {0u, 1u, 2u, 3u, 10u}) {
        const auto list = DecodeWith(file, DecodeMethod::RecordList, passes);
        ASSERT_EQ(list.status, DecodeStatus::Ok) << s.width << "x" << s.height << " R" << s.range;
        ASSERT_EQ(list, DecodeWith(file, DecodeMethod::Reparse, passes))
            << s.width << "x" << s.height << " R" << s.range << " passes " << passes;
      }
    }
  }
}

}  // namespace

}  // namespace fif
