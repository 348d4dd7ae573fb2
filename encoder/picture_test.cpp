/*
 * Checks two steps that come before coding: deriving a picture's geometry from bitmap size and
 * coding parameters, and parsing the command line that supplies those parameters. Geometry tests
 * set only the bitmap's width and height, call SetGeometry and compare the public fields. The
 * parser test runs a table of argument lists through ParseParameters, then reads one accepted
 * result field by field.
 */
#include "encoder/picture.h"

#include <gtest/gtest.h>

#include "encoder/parameters.h"

namespace fif {

namespace {

TEST(Picture, GeometryOfAHundredBySeventyFive) {
  Picture p;
  p.bmpWidth = 100;
  p.bmpHeight = 75;
  p.SetGeometry(16, 4, 0.001);
  // Both sides are cut down to multiples of the range 16: 100 becomes 6 * 16 = 96 and 75 becomes 4
  // * 16 = 64.
  EXPECT_EQ(p.codedWidth, 96);
  EXPECT_EQ(p.codedHeight, 64);
  // The grid follows from the coded size, not the bitmap's: (96 + 1 - 32) / 4 = 16 and (64 + 1 -
  // 32) / 4 = 8, remainders dropped.
  EXPECT_EQ(p.domainCols, 16);
  EXPECT_EQ(p.domainRows, 8);
  EXPECT_EQ(p.colBits, 4);
  EXPECT_EQ(p.rowBits, 3);
  EXPECT_EQ(p.levelCount, 4);
  EXPECT_EQ(p.domainStep, 4);
  // trunc(1.2 * 75 * 96 * 3) bytes, from the bitmap height.
  EXPECT_GE(p.stream.Capacity(), 25920u);
}

// The expected thresholds fit t * t * r * r * 65536, so the sign of t drops out: 0.015625 * 16 *
// 65536 = 16384. These values are exact in a double, which lets the test compare with EXPECT_EQ.
// The levels are the base-2 logarithm of r, from 0 for r = 1 to 7 for r = 128.
TEST(Picture, ThresholdAndLevels) {
  struct Case {
    std::uint16_t r;
    double t, threshold;
    unsigned levels;
  } cases[] = {
      {4, 0.125, 16384.0, 2}, {4, -0.125, 16384.0, 2}, {4, 0.0, 0.0, 2},
      {1, 1.0, 65536.0, 0},   {2, 0.0, 0.0, 1},        {128, 0.0, 0.0, 7},
  };
  for (const Case& c : cases) {
    Picture p;
    p.bmpWidth = 256;
    p.bmpHeight = 256;
    p.SetGeometry(c.r, 1, c.t);
    EXPECT_EQ(p.threshold, c.threshold) << c.r << " " << c.t;
    EXPECT_EQ(p.levelCount, c.levels) << c.r;
  }
}

// In accepted rows, best is true for a nonzero fourth number, negative ones included, and false
// for 0 and -0. The wrap-around rows are built from valid values: 65552 is 65536 + 16 and 65540 is
// 65536 + 4, so a parser that narrowed before checking the range would accept them.
TEST(Parameters, ScanAndLimits) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool best;
  } cases[] = {
      {{"q", "a", "b", "[16,4,0.05,1]"}, true, true},
      {{"q", "a", "b", "[16,4,0.05,0]"}, true, false},
      {{"q", "a", "b", "[16,4,0.05,-2]"}, true, true},
      {{"q", "a", "b", "[16,4,0.05,1"}, true, true},      // closing bracket not checked
      {{"q", "a", "b", "[16, 4, 0.05, 1]"}, true, true},  // blank after a comma skipped
      {{"q", "a", "b", "[16,4,0.05]"}, false, false},
      {{"q", "a", "b", "16,4,0.05,1]"}, false, false},
      {{"q", "a", "b", "[16 ,4,0.05,1]"}, false, false},
      {{"q", "a", "b"}, false, false},
      {{"q", "a", "b", "[16,4,0.05,1]", "x"}, false, false},
      {{"q", "a", "b", "[3,4,0.05,1]"}, false, false},
      {{"q", "a", "b", "[256,4,0.05,1]"}, false, false},
      {{"q", "a", "b", "[0,4,0.05,1]"}, false, false},
      // Out of range as written, though their low 16 bits would be valid.
      {{"q", "a", "b", "[65552,4,0.001,1]"}, false, false},
      {{"q", "a", "b", "[-65520,4,0.001,1]"}, false, false},
      {{"q", "a", "b", "[4294967312,4,0.001,1]"}, false, false},
      {{"q", "a", "b", "[99999999999999999999999,4,0.001,1]"}, false, false},
      {{"q", "a", "b", "[16,65540,0.001,1]"}, false, false},
      {{"q", "a", "b", "[16,-4294967292,0.001,1]"}, false, false},
      // T must be a number that compares.
      {{"q", "a", "b", "[16,4,nan,1]"}, false, false},
      {{"q", "a", "b", "[16,4,inf,1]"}, false, false},
      {{"q", "a", "b", "[16,4,-infinity,1]"}, false, false},
      {{"q", "a", "b", "[16,4,1e39,1]"}, false, false},  // beyond single precision
      {{"q", "a", "b", "[16,4,1e-3,1]"}, true, true},
      {{"q", "a", "b", "[16,4,0x1p-10,1]"}, true, true},
      // A huge F is just not zero; what follows the fourth number is not read.
      {{"q", "a", "b", "[16,4,0.05,99999999999999999999]"}, true, true},
      {{"q", "a", "b", "[16,4,0.05,0]junk"}, true, false},
      {{"q", "a", "b", "[+16,\t+4,\n.5,-0]"}, true, false},
      {{"q", "a", "b", "[16,4,,1]"}, false, false},
      {{"q", "a", "b", "[16,4,0.05,x]"}, false, false},
      {{"q", "a", "b", "[16,4,0.05,]"}, false, false},
      {{"q", "a", "b", "[ 16,4,0.05,1]"}, true, true},
      {{"q", "a", "b", " [16,4,0.05,1]"}, false, false},
      {{"q", "a", "b", ""}, false, false},
      {{"q", "a", "b", "[128,255,0,1]"}, true, true},
      {{"q", "a", "b", "[16,0,0.05,1]"}, false, false},
      {{"q", "a", "b", "[16,256,0.05,1]"}, false, false},
  };
  for (const Case& c : cases) {
    Parameters p;
    EXPECT_EQ(ParseParameters(static_cast<int>(c.args.size()), c.args.data(), &p), c.ok)
        << (c.args.size() > 3 ? c.args[3] : "");
    // On a refused list only the return value is checked; the contents of p are left open.
    if (c.ok) {
      EXPECT_EQ(p.bestMatch, c.best);
    }
  }
  // Range 1 is the smallest accepted, and the tolerance keeps its sign here; -0.125 is exact in
  // binary, so equality holds.
  Parameters p;
  const char* args[] = {"q", "in", "out", "[1,2,-0.125,0]"};
  ASSERT_TRUE(ParseParameters(4, args, &p));
  EXPECT_EQ(p.range, 1);
  EXPECT_EQ(p.step, 2);
  EXPECT_EQ(p.tolerance, -0.125);
  EXPECT_STREQ(p.inputPath, "in");
  EXPECT_STREQ(p.outputPath, "out");
}

}  // namespace

}  // namespace fif
