/*
 * Checks CountRecords against streams that are really parsed: first a small one built by hand with
 * known counts, then the conformance files. The parser's own bit positions serve as the
 * independent measure of the totals.
 */
#include "apps/fiftool/record_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/stream_builder.h"
#include "testing/test_files.h"

namespace fif {

namespace {

struct Parsed {
  fif::StreamImage stream;
  fif::RecordList records;
};

// Returns void because gtest's ASSERT macros need it; a failure leaves only this helper, and the
// calling test runs on.
void Parse(const std::vector<std::uint8_t>& file, Parsed* p) {
  fif::Fault fault;
  ASSERT_EQ(fif::LoadStream(file.data(), file.size(), &p->stream, &fault), DecodeStatus::Ok);
  ASSERT_EQ(fif::ParseRecords(p->stream, &p->records, &fault), DecodeStatus::Ok);
}

TEST(RecordStats, CountsByKindAndSide) {
  // Red, R 8: a Split into Flat, Flat, a Split (raw, Flat, Flat, Flat) and Flat.
  fif::testing::StreamBuilder b(8, 8, 8, 1);
  b.Split().Flat(1).Flat(2).Split().Raw(1, 2, 3, 4).Flat(1).Flat(2).Flat(3).Flat(4);
  // These two come after red's nine records and are not in its counts.
  b.Flat(5).Flat(6);
  Parsed p;
  Parse(b.File(), &p);
  const fiftool::PlaneCounts red = fiftool::CountRecords(p.records.planes[0], 8, p.stream.grid);
  ASSERT_EQ(red.sides.size(), 3u);
  EXPECT_EQ(red.sides[0].side, 8u);
  EXPECT_EQ(red.sides[0].split, 1u);
  EXPECT_EQ(red.sides[1].flat, 3u);
  EXPECT_EQ(red.sides[1].split, 1u);
  EXPECT_EQ(red.sides[2].flat, 3u);
  EXPECT_EQ(red.sides[2].split, 1u);  // the raw one
  EXPECT_EQ(red.sides[2].bits, 3 * 10u + 34u);
  EXPECT_EQ(red.records, 9u);
  // By side, 8 to 2: 2 for the Split, 3 x 10 + 2 = 32, and 3 x 10 + 34 = 64, together 98.
  EXPECT_EQ(red.bits, 98u);
  EXPECT_EQ(red.bits, p.records.planes[0].endBit - p.records.planes[0].firstBit);
}

// On every conformance file the counted bits add up to each plane's bit range.
TEST(RecordStats, BitsAddUpOnConformanceFiles) {
  for (int n = 1; n <= 15; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "case%02d.fif", n);
    std::ifstream in(testing::Conformance(name), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    Parsed p;
    Parse(file, &p);
    for (const fif::PlaneRecords& plane : p.records.planes) {
      const fiftool::PlaneCounts c =
          fiftool::CountRecords(plane, p.stream.header.range, p.stream.grid);
      // A wrongly derived Split count would show up here, since the leaves alone don't hold the
      // Splits above side 2.
      EXPECT_EQ(c.bits, plane.endBit - plane.firstBit) << name;
    }
  }
}

}  // namespace

}  // namespace fif
