// Decoding at a scale: the coded size sample for sample at K = 1, a hand-made file's
// known picture at K = 2, and the scales the reader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "dsp/kernels.h"
#include "format/format.h"
#include "format/isometry.h"
#include "testing/decoded.h"
#include "testing/stream_builder.h"
#include "testing/test_files.h"

namespace fif {

namespace {

using fif::testing::Decoded;
using fif::testing::DecodeWith;
using fif::testing::StreamBuilder;

std::vector<std::uint8_t> Conformance(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "case%02d.fif", n);
  std::ifstream in(fif::testing::Conformance(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DecodeOptions AtScale(unsigned scale) {
  DecodeOptions options;
  options.scale = scale;
  return options;
}

TEST(Zoom, ScaleOneIsTheReferencePictureAndLargerScalesFillTheirSize) {
  for (int n = 1; n <= 15; ++n) {
    const std::vector<std::uint8_t> file = Conformance(n);
    const Decoded reference = DecodeWith(file, DecodeMethod::Reparse);
    ASSERT_EQ(reference.status, DecodeStatus::Ok) << n;
    EXPECT_EQ(DecodeWith(file, AtScale(1)), reference) << n;
    for (unsigned k : {2u, 3u}) {
      const Decoded zoomed = DecodeWith(file, AtScale(k));
      ASSERT_EQ(zoomed.status, DecodeStatus::Ok) << n << " x" << k;
      EXPECT_EQ(zoomed.width, k * reference.width) << n;
      EXPECT_EQ(zoomed.height, k * reference.height) << n;
    }
  }
}

// A plane of 16 x 12 with R 4 and step 4 (domain positions x = 0 and 4, y = 0): Flat
// blocks, one block split into a raw block and three Flat quadrants, and two Match
// blocks whose domain windows cover only those, turned and mapped.
struct Block {
  unsigned x, y;
  int flat;  // the Flat value, or -1 for the Match or Split block at that place
};

constexpr std::uint8_t kRaw[4] = {0, 100, 200, 100};  // (0,0) (0,1) (1,0) (1,1)
constexpr unsigned kQ = 42;                           // scale 1.0021...

std::vector<std::uint8_t> KnownMapsFile() {
  StreamBuilder b(16, 12, 4, 4);
  for (int plane = 0; plane < 3; ++plane) {
    b.Split().Raw(kRaw[0], kRaw[1], kRaw[2], kRaw[3]).Flat(10).Flat(20).Flat(30);  // (0, 0)
    b.Flat(40).Flat(50);                                                           // x = 0
    b.Flat(60).Flat(70).Flat(80);                                                  // x = 4
    b.Flat(90).Flat(110).Match(0, 0, 6, kQ, 0, 0);                                 // x = 8
    b.Flat(120).Match(1, 0, 0, kQ, 1, 5).Flat(130);                                // x = 12
  }
  return b.File();
}

// The picture at K = 2 worked out by hand: constant blocks at twice their size, the raw
// block bilinear (weights 0, 1/4, 3/4, 1 across and down, halves rounded up), and each
// Match block its domain window of side 16 at twice (i x 4, 0), every second sample
// taken as the mean of the 2 x 2 samples ending at it (the place the format's first
// sample of a pair stands for), turned and mapped.
std::vector<std::uint8_t> KnownPictureAtTwo() {
  constexpr unsigned w = 32, h = 24;
  std::vector<std::uint8_t> p(w * h, 0);
  auto fill = [&](unsigned x, unsigned y, unsigned side, std::uint8_t v) {
    for (unsigned r = 0; r < side; ++r)
      for (unsigned c = 0; c < side; ++c) p[(y + r) * w + x + c] = v;
  };
  const Block flats[] = {{0, 4, 40}, {0, 8, 50},  {4, 0, 60},   {4, 4, 70},  {4, 8, 80},
                         {8, 0, 90}, {8, 4, 110}, {12, 0, 120}, {12, 8, 130}};
  for (const Block& f : flats) fill(2 * f.x, 2 * f.y, 8, static_cast<std::uint8_t>(f.flat));
  fill(0, 4, 4, 10);
  fill(4, 0, 4, 20);
  fill(4, 4, 4, 30);
  const std::uint8_t raw[4][4] = {
      {0, 50, 150, 200}, {25, 63, 138, 175}, {75, 88, 113, 125}, {100, 100, 100, 100}};
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) p[r * w + c] = raw[r][c];

  auto match = [&](unsigned x, unsigned y, unsigned dx, unsigned isometry, double offset) {
    std::uint8_t domain[64], turned[64];
    for (unsigned r = 0; r < 8; ++r)
      for (unsigned c = 0; c < 8; ++c) {
        // The pair before each domain sample at x2, held inside the plane.
        const unsigned y0 = r == 0 ? 0 : 2 * r - 1, y1 = 2 * r;
        const unsigned x0 = dx + 2 * c == 0 ? 0 : dx + 2 * c - 1, x1 = dx + 2 * c;
        domain[r * 8 + c] = static_cast<std::uint8_t>(
            (p[y0 * w + x0] + p[y0 * w + x1] + p[y1 * w + x0] + p[y1 * w + x1] + 2) / 4);
      }
    ApplyIsometry(domain, turned, 8, isometry);
    for (unsigned r = 0; r < 8; ++r)
      for (unsigned c = 0; c < 8; ++c)
        p[(y + r) * w + x + c] = MapSample(turned[r * 8 + c], kQ * fif::kScaleStep, offset);
  };
  match(16, 16, 0, 6, 0.0);
  match(24, 8, 8, 0, -5.0);
  return p;
}

TEST(Zoom, KnownMapsGiveTheWorkedOutPictureAtTwo) {
  const Decoded d = DecodeWith(KnownMapsFile(), AtScale(2));
  ASSERT_EQ(d.status, DecodeStatus::Ok) << d.fault;
  ASSERT_EQ(d.width, 32);
  ASSERT_EQ(d.height, 24);
  const std::vector<std::uint8_t> want = KnownPictureAtTwo();
  for (unsigned y = 0; y < 24; ++y)
    for (unsigned x = 0; x < 32; ++x)
      for (unsigned p = 0; p < 3; ++p)
        ASSERT_EQ(d.pixels[y * 3 * 32 + 3 * x + p], want[y * 32 + x])
            << "x " << x << " y " << y << " byte " << p;
}

// Two Flat blocks, 0 and 240, side by side: at x2 the seam's two samples either side
// take the tent of radius 2 (weights 1 2 3 2 1 over 9) when asked, and nothing else moves.
TEST(Zoom, SmoothedEdgesSoftenTheSeamOnly) {
  StreamBuilder b(8, 4, 4, 1);
  for (int plane = 0; plane < 3; ++plane) b.Flat(0).Flat(240);
  DecodeOptions options = AtScale(2);
  options.smoothEdges = true;
  const Decoded d = DecodeWith(b.File(), options);
  ASSERT_EQ(d.status, DecodeStatus::Ok) << d.fault;
  const std::uint8_t row[16] = {0, 0, 0, 0, 0, 0, 27, 80, 160, 213, 240, 240, 240, 240, 240, 240};
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 0; x < 16; ++x) ASSERT_EQ(d.pixels[y * 48 + 3 * x], row[x]) << x << "," << y;

  options.method = DecodeMethod::Reparse;
  options.scale = 1;
  EXPECT_EQ(DecodeWith(b.File(), options).status, DecodeStatus::BadScale);
}

TEST(Zoom, ScalesBeyondTheReadersLimitsAreRefused) {
  StreamBuilder big(2048, 2048, 128, 16);  // 16 x 16 Flat blocks a plane
  StreamBuilder wide(4096, 16, 16, 16);    // 16 times as wide: 65536 pixels
  for (int i = 0; i < 3 * 256; ++i) {
    big.Flat(7);
    wide.Flat(7);
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    DecodeOptions options;
    const char* fault;  // nullptr: decoded
  } cases[] = {
      {"scale 0", Conformance(1), AtScale(0), "scale outside"},
      {"scale 17", Conformance(1), AtScale(17), "scale outside"},
      {"2^26 samples at 4", big.File(), AtScale(4), nullptr},
      {"beyond 2^26 samples at 5", big.File(), AtScale(5), "2^26 samples"},
      {"65535 pixels wide at 15", wide.File(), AtScale(15), nullptr},
      {"65536 pixels wide at 16", wide.File(), AtScale(16), "65535 pixels"},
  };
  for (Case& c : cases) {
    c.options.passes = 2;
    const Decoded d = DecodeWith(c.file, c.options);
    if (c.fault == nullptr) {
      EXPECT_EQ(d.status, DecodeStatus::Ok) << c.name << ": " << d.fault;
      continue;
    }
    EXPECT_EQ(d.status, DecodeStatus::BadScale) << c.name;
    EXPECT_NE(d.fault.find(c.fault), std::string::npos) << c.name << ": " << d.fault;
    EXPECT_STREQ(DecodeMessage(d.status), "the picture cannot be decoded at this scale");
  }

  DecodeOptions reparse = AtScale(2);
  reparse.method = DecodeMethod::Reparse;
  EXPECT_EQ(DecodeWith(Conformance(1), reparse).status, DecodeStatus::BadScale);
}

}  // namespace

}  // namespace fif
