/*
 * Checks the active table's least-squares fit and the sample map on hand-worked 2x2 blocks. The
 * first test fits a range block to a domain block and compares flag, scale and offset exactly. The
 * second refills its block before each map, since ApplyInPlace overwrites the samples.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/kernels.h"
#include "dsp/square.h"

namespace fif {

namespace {

void Range(Square& s, const std::vector<std::uint8_t>& v) {
  s.ExtractRange(v.data(), 2, 0, 0, 2);
}

// Domain of side 2 taken with factor 1 from a 2x2 plane.
void Domain(Square& d, const std::vector<std::uint8_t>& v) {
  d.ExtractDomain(v.data(), 2, 0, 0, 2, 1);
}

// The least-squares contrast and brightness of range block r against domain d, as the
// coder forms them: the dot product only where the domain is not flat.
bool Fit(const Square& r, const Square& d, double& scale, double& offset) {
  const Kernels& k = GetKernels();
  // A flat domain gets scale 0 and its own mean as offset (the row of sevens expects 0 and 7), so
  // its product is not needed.
  const std::uint64_t p = d.spread == 0.0 ? 0 : k.dot(r.data, d.data, r.count);
  return k.fit(p, r.count, r.sum, d.sum, d.spread, d.mean, &scale, &offset);
}

TEST(Fit, AcceptedAndRefusedWindows) {
  // Second row: (4 * 7000 - 240 * 100) / 2000 gives scale 2, and (240 - 2 * 100) / 4 gives offset
  // 10. The row with 3 and -255 lies on two limits at once, and both are inclusive.
  struct Case {
    std::vector<std::uint8_t> range, domain;
    double scale, offset;
    bool ok;
  } cases[] = {
      {{10, 20, 30, 40}, {10, 20, 30, 40}, 1.0, 0.0, true},
      {{30, 50, 70, 90}, {10, 20, 30, 40}, 2.0, 10.0, true},
      {{245, 235, 225, 215}, {10, 20, 30, 40}, -1.0, 255.0, false},
      {{40, 80, 120, 160}, {10, 20, 30, 40}, 4.0, 0.0, false},
      {{30, 60, 90, 120}, {10, 20, 30, 40}, 3.0, 0.0, true},
      {{255, 255, 255, 255}, {10, 20, 30, 40}, 0.0, 255.0, true},
      {{0, 30, 0, 255}, {85, 95, 85, 170}, 3.0, -255.0, true},
      {{0, 33, 0, 255}, {86, 97, 86, 171}, 3.0, -258.0, false},
      {{1, 2, 3, 4}, {7, 7, 7, 7}, 0.0, 7.0, true},
  };
  for (const Case& c : cases) {
    Square r, d;
    Range(r, c.range);
    Domain(d, c.domain);
    // No row expects -9, so an output left unset fails the test, for refused fits too.
    double s = -9, o = -9;
    EXPECT_EQ(Fit(r, d, s, o), c.ok);
    EXPECT_EQ(s, c.scale);
    EXPECT_EQ(o, c.offset);
  }
}

TEST(Fit, ApplyTruncatesTowardZeroAndClamps) {
  std::vector<std::uint8_t> v = {0, 12, 100, 255};
  Square d;
  Square out;
  Domain(out, v);
  out.ApplyInPlace(1.0, 0.5);
  EXPECT_EQ(std::vector<std::uint8_t>(out.data, out.data + 4), v);
  Domain(out, v);
  out.ApplyInPlace(3.0, 0.0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.data, out.data + 4),
            (std::vector<std::uint8_t>{0, 36, 255, 255}));
  Domain(out, v);
  out.ApplyInPlace(1.0, -0.7);  // 12 - 0.7 = 11.3 -> 11; 0 - 0.7 -> 0
  EXPECT_EQ(std::vector<std::uint8_t>(out.data, out.data + 4),
            (std::vector<std::uint8_t>{0, 11, 99, 254}));
  Domain(out, v);
  // 12.99 becomes 12: the fraction is dropped, not rounded.
  out.ApplyInPlace(0.0, 12.99);
  EXPECT_EQ(out.data[0], 12);
  Domain(d, v);
  const double statsBefore = d.spread;
  d.ApplyInPlace(0.0, -3.0);
  EXPECT_EQ(std::vector<std::uint8_t>(d.data, d.data + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // The map rewrites the samples only, so the spread still describes the block as extracted.
  EXPECT_EQ(d.spread, statsBefore);
}

}  // namespace

}  // namespace fif
