/*
 * Checks block statistics, window copying and buffer reuse on small planes whose results can be
 * worked out by hand. Several planes hold increasing values, so a wrong offset or stride shows up
 * as a wrong sample. Fields that an extraction must leave alone are set to a marker beforehand and
 * compared afterwards. Doubles are compared exactly, as the chosen inputs give results without
 * rounding.
 */
#include "dsp/square.h"

#include <gtest/gtest.h>

#include <vector>

namespace fif {

namespace {

TEST(Square, RangeStatisticsUseTheWholeNumberMean) {
  struct Case {
    std::vector<std::uint8_t> samples;
    std::uint32_t sum;
    double mean, variance;
  } cases[] = {
      {{0, 0, 0, 1}, 1, 0.0, 0.25},
      {{1, 2, 3, 4}, 10, 2.0, 1.5},
      {{200}, 200, 200.0, 0.0},
  };
  for (const Case& c : cases) {
    Square s;
    const auto side = static_cast<std::uint16_t>(c.samples.size() == 4 ? 2 : 1);
    s.ExtractRange(c.samples.data(), static_cast<std::int16_t>(side), 0, 0, side);
    EXPECT_EQ(s.sum, c.sum);
    EXPECT_EQ(s.mean, c.mean);
    EXPECT_EQ(s.variance, c.variance);
    EXPECT_EQ(s.count, side * side);
  }
}

TEST(Square, ExtractRangeCopiesAWindowAndLeavesSpread) {
  std::vector<std::uint8_t> plane(5 * 4);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i);
  Square s;
  s.spread = 7.0;
  // Column 1, row 2 of a plane five wide starts at sample 2 * 5 + 1 = 11, and the next row begins
  // 5 further on, at 16.
  s.ExtractRange(plane.data(), 5, 1, 2, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(s.data, s.data + 4),
            (std::vector<std::uint8_t>{11, 12, 16, 17}));
  EXPECT_EQ(s.spread, 7.0);
}

TEST(Square, ExtractDomainPointSamples) {
  std::vector<std::uint8_t> plane(4 * 4);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(10 + i);
  Square d;
  d.variance = 3.0;
  // Factor 2 steps two columns and two rows, so indices 0, 2, 8 and 10 are picked without
  // averaging in their neighbours.
  d.ExtractDomain(plane.data(), 4, 0, 0, 2, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(d.data, d.data + 4),
            (std::vector<std::uint8_t>{10, 12, 18, 20}));
  EXPECT_EQ(d.sum, 60u);
  EXPECT_EQ(d.mean, 15.0);
  EXPECT_EQ(d.spread, 4.0 * (100 + 144 + 324 + 400) - 3600.0);
  EXPECT_EQ(d.variance, 3.0);
}

TEST(Square, FlatDomainHasZeroSpreadAtEverySide) {
  // 255 is the largest side whose square, 65025, still fits the 16-bit count, which makes the
  // products behind spread as large as they get.
  for (unsigned side : {1u, 2u, 17u, 128u, 255u}) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(side) * side, 255);
    Square d;
    d.ExtractDomain(plane.data(), static_cast<std::int16_t>(side), 0, 0,
                    static_cast<std::uint16_t>(side), 1);
    EXPECT_EQ(d.spread, 0.0) << side;
    EXPECT_EQ(d.mean, 255.0) << side;
  }
}

TEST(Square, BufferIsReusedOnlyForTheSameSide) {
  std::vector<std::uint8_t> plane(64, 1);
  Square s;
  s.ExtractRange(plane.data(), 8, 0, 0, 4);
  const std::uint8_t* first = s.data;
  s.ExtractRange(plane.data(), 8, 4, 4, 4);
  // The window moved but the side did not, so Prepare keeps the allocation.
  EXPECT_EQ(s.data, first);
  s.ExtractRange(plane.data(), 8, 0, 0, 8);
  EXPECT_EQ(s.side, 8);
  EXPECT_EQ(s.count, 64);
  s.Release();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.side, 0);
  EXPECT_EQ(s.count, 64);  // Release keeps the count and statistics
  // A second Release finds a null pointer and frees nothing.
  s.Release();
  EXPECT_EQ(s.side, 0);
}

TEST(Square, CopyFromCopiesSamplesAndStatistics) {
  std::vector<std::uint8_t> plane = {9, 8, 7, 6};
  Square a;
  a.ExtractRange(plane.data(), 2, 0, 0, 2);
  a.spread = 11.0;
  Square b;
  EXPECT_TRUE(b.CopyFrom(a));
  // The buffers must be separate, since each block's destructor releases its own.
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(std::vector<std::uint8_t>(b.data, b.data + 4), plane);
  EXPECT_EQ(b.sum, a.sum);
  EXPECT_EQ(b.mean, a.mean);
  EXPECT_EQ(b.variance, a.variance);
  EXPECT_EQ(b.spread, 11.0);
}

TEST(Square, PutIntoReassemblesQuadrants) {
  const unsigned n = 6, h = 3;
  std::vector<std::uint8_t> parent(n * n);
  // The largest value is 35 * 7 = 245, so nothing wraps and the 36 samples are all distinct.
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> rebuilt(n * n, 0);
  for (auto [col, row] : {std::pair{0u, 0u}, {0u, h}, {h, 0u}, {h, h}}) {
    Square q;
    q.ExtractRange(parent.data(), n, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row),
                   h);
    q.PutInto(rebuilt.data(), n, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
  }
  EXPECT_EQ(rebuilt, parent);
}

}  // namespace

}  // namespace fif
