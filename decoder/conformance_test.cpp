// The conformance vectors: every caseNN.fif decodes to the pixels of caseNN.decoded.bmp,
// by both methods; and the two methods agree on every damaged copy of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/decoded.h"
#include "testing/test_bitmap.h"
#include "testing/test_files.h"

namespace fif {

namespace {

using fif::testing::Decoded;
using fif::testing::DecodeWith;

std::vector<std::uint8_t> ReadTestFile(const std::string& name) {
  std::ifstream in(fif::testing::Conformance(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string CaseName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "case%02d", n);
  return name;
}

TEST(Conformance, EveryCaseDecodesToItsPicture) {
  for (int n = 1; n <= 15; ++n) {
    const std::string name = CaseName(n);
    const std::vector<std::uint8_t> bmp = ReadTestFile(name + ".decoded.bmp");
    testing::BitmapPixels expected;
    ASSERT_TRUE(testing::ReadBitmap(bmp, &expected)) << name;
    for (DecodeMethod method : {DecodeMethod::RecordList, DecodeMethod::Reparse}) {
      const Decoded d = DecodeWith(ReadTestFile(name + ".fif"), method);
      ASSERT_EQ(d.status, DecodeStatus::Ok) << name;
      ASSERT_EQ(d.width, expected.width) << name;
      ASSERT_EQ(d.height, expected.height) << name;
      const std::size_t stride = 3u * d.width + d.rowFill;
      for (unsigned y = 0; y < d.height; ++y) {
        const std::vector<std::uint8_t> row(
            d.pixels.begin() + static_cast<long>(stride * y),
            d.pixels.begin() + static_cast<long>(stride * y + 3 * d.width));
        const std::vector<std::uint8_t> want(expected.Row(y), expected.Row(y) + 3 * d.width);
        ASSERT_EQ(row, want) << name << " row " << y;
      }
    }
  }
}

// Bytes changed, dropped or cut off anywhere: both methods refuse alike or decode to the
// same pixels, and (under the sanitizers) neither reads or writes outside its buffers.
TEST(Conformance, DamagedCopiesDecodeAlikeByBothMethods) {
  std::mt19937 rng(2024);
  int decoded = 0;
  for (int n = 1; n <= 15; ++n) {
    const std::vector<std::uint8_t> original = ReadTestFile(CaseName(n) + ".fif");
    std::uniform_int_distribution<std::size_t> anywhere(0, original.size() - 1);
    std::uniform_int_distribution<std::size_t> inHeader(0, 16);
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::uint8_t> file = original;
      switch (trial % 4) {
        case 0:
          file[inHeader(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          file[anywhere(rng)] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          file.resize(anywhere(rng));
          break;
        default:
          file.erase(file.begin() + static_cast<long>(anywhere(rng)));
          break;
      }
      const Decoded list = DecodeWith(file, DecodeMethod::RecordList);
      const Decoded reference = DecodeWith(file, DecodeMethod::Reparse);
      ASSERT_EQ(list, reference) << CaseName(n) << " trial " << trial;
      decoded += list.status == DecodeStatus::Ok;
    }
  }
  EXPECT_GT(decoded, 0);  // some damage leaves a decodable file
}

}  // namespace

}  // namespace fif
