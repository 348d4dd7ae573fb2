/*
 * Checks the eight turns and mirrors of a square block. A 2x2 table fixes what each index means,
 * random planes show that StoredIsometry gives the index that undoes a turn, and a last test
 * covers reuse of the target's buffer.
 */
#include "format/isometry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dsp/square.h"
#include "format/format.h"

namespace fif {

namespace {

// Each string is the turned block read row by row: index 3 gives b d / a c, a quarter turn
// counterclockwise, and index 5 the opposite turn.
TEST(Isometry, TableOnTwoByTwo) {
  // Source a b / c d.
  const char* expected[8] = {"abcd", "badc", "cdab", "bdac", "dcba", "cadb", "acbd", "dbca"};
  std::uint8_t src[4] = {'a', 'b', 'c', 'd'};
  Square s;
  s.ExtractRange(src, 2, 0, 0, 2);
  for (unsigned k = 0; k < 8; ++k) {
    Square t;
    t.Transform(s, k);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data), 4), expected[k]) << k;
  }
}

TEST(Isometry, InverseRestoresAtEverySide) {
  // The fixed seed gives the same planes in every run.
  std::mt19937 rng(7);
  for (unsigned n : {1u, 2u, 3u, 4u, 7u, 16u, 33u, 128u}) {
    std::vector<std::uint8_t> plane(n * n);
    for (auto& v : plane) v = static_cast<std::uint8_t>(rng());
    Square s;
    s.ExtractRange(plane.data(), static_cast<std::int16_t>(n), 0, 0, static_cast<std::uint16_t>(n));
    for (unsigned k = 0; k < 8; ++k) {
      Square t, back;
      t.Transform(s, k);
      back.Transform(t, StoredIsometry(k));
      EXPECT_EQ(std::vector<std::uint8_t>(back.data, back.data + n * n), plane) << n << " " << k;
      // A turn only reorders samples, so the statistics must match exactly.
      EXPECT_EQ(t.sum, s.sum);
      EXPECT_EQ(t.variance, s.variance);
    }
    // Two quarter turns make a half turn: abcd becomes bdac, then dcba, which is index 4.
    Square twice, once;
    once.Transform(s, 3);
    twice.Transform(once, 3);
    Square half;
    half.Transform(s, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(twice.data, twice.data + n * n),
              std::vector<std::uint8_t>(half.data, half.data + n * n));
  }
}

TEST(Isometry, MirrorKeepsRowsAndBufferIsReused) {
  std::vector<std::uint8_t> plane(16);
  for (std::size_t i = 0; i < 16; ++i) plane[i] = static_cast<std::uint8_t>(i);
  Square s, t;
  s.ExtractRange(plane.data(), 4, 0, 0, 4);
  t.Transform(s, 1);
  const std::uint8_t* buffer = t.data;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(t.data[r * 4 + c], plane[r * 4 + 3 - c]);
  // A second turn of the same side must write into the storage t already holds.
  t.Transform(s, 2);
  EXPECT_EQ(t.data, buffer);
}

}  // namespace

}  // namespace fif
