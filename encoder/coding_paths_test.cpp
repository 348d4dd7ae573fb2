// Every path of the coder, each kernel table with the screened search and any number
// of threads, writes the same stream and the same console text as the reference: the
// scalar kernels, the plain search of every candidate, one thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dsp/kernels.h"
#include "dsp/square.h"
#include "encoder/bmp_loader.h"
#include "encoder/coding_run.h"
#include "encoder/domain_cache.h"
#include "encoder/messages.h"
#include "encoder/picture.h"
#include "testing/test_bitmap.h"

namespace fif {

namespace {

using testing::Bitmap;

// Everything a run shows: the coder's lines and the progress lines, in order.
class Capture : public ProgressSink {
 public:
  // Formats the same figures as ConsoleProgress: the share of blocks done, and bytes written
  // (bitPos / 8) per sample done, both as percentages. Keeping the coder's text and the line
  // together lets one comparison catch a wrong order as well as wrong figures.
  void BlockDone(const std::string& coderText, const Progress& p) override {
    char line[96];
    std::snprintf(line, sizeof line, text::kProgress,
                  p.blocksDone / static_cast<double>(p.blocksTotal) * 100.0,
                  (p.bitPos * 0.125) / p.samplesDone * 100.0);
    console += coderText + line;
  }
  std::string console;
};

// What two runs must agree on. The bit count is compared too, because the last word alone does not
// tell how many of its bits are in use.
struct Result {
  std::vector<std::uint16_t> words;
  std::uint32_t bits = 0;
  std::string console;
  bool operator==(const Result&) const = default;
};

struct Path {
  const Kernels* kernels;
  unsigned threads;
  bool reference;
};

// Runs the whole chain on a fresh Picture: load, geometry, planes, coding. The kernel table is
// selected before CodePlanes, which fetches the current table and passes none along.
Result Encode(const std::string& bmp, std::uint16_t r, std::uint16_t s, double t, bool best,
              const Path& path) {
  Picture picture;
  picture.bestMatch = best ? 1 : 0;
  EXPECT_NE(LoadBmp(bmp.c_str(), picture), 0);
  picture.SetGeometry(r, s, t);
  EXPECT_TRUE(picture.MakePlanes());
  SelectKernels(*path.kernels);
  Capture capture;
  CodePlanes(picture, r, CodingOptions{path.threads, path.reference}, &capture);
  // Undoes the global selection. Callers that pass &GetKernels() evaluate it before the next run,
  // and after a reference run they would otherwise get the scalar table.
  SelectKernels(KernelPath::Fastest);
  Result result;
  result.bits = picture.stream.bitPos;
  // Copied out because the Result outlives the Picture.
  result.words.assign(picture.stream.Words(), picture.stream.Words() + picture.stream.UsedWords());
  result.console = capture.console;
  picture.ReleasePlanes();
  return result;
}

// The sample photograph's pixel (x, y) of stored row y, as 0xRRGGBB.
std::function<std::uint32_t(std::uint32_t, std::uint32_t)> Photo(std::uint32_t x0,
                                                                 std::uint32_t y0) {
  // Read once and shared by every Photo function.
  static const std::vector<std::uint8_t> bytes =
      testing::ReadAll(std::string(std::getenv("FIF_TESTDATA")) + "/astronaut256.bmp");
  return [x0, y0](std::uint32_t x, std::uint32_t y) {
    // A row takes 256 * 3 = 768 bytes and needs no padding. Photo(96, 120) at (0, 0) reads from 54
    // + 120 * 768 + 3 * 96 = 92502. Both x0 + x and y0 + y must stay below 256, or the index
    // leaves the row or the file.
    const std::uint8_t* p = &bytes[54 + (y0 + y) * 768 + 3 * (x0 + x)];
    return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  };
}

// Depends on the coordinates alone, so the noise is the same in every run; unsigned arithmetic
// wraps by definition.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 2654435761u ^ (y + 17) * 40503u;
  h ^= h >> 15;
  return h * 2246822519u;
}

struct Picture_ {
  const char* name;
  std::uint32_t width, height;
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> rgb;
};

std::vector<Picture_> Pictures() {
  return {
      {"photo", 40, 32, Photo(96, 120)},
      {"dark photo", 32, 32, Photo(0, 0)},
      {"noise", 24, 24, Hash},
      // Black, white and mid grey cells with gradients: clamped maps, flat domains and
      // many equal errors.
      {"posterised", 40, 24,
       [](std::uint32_t x, std::uint32_t y) {
         // Cells are 5 wide and 3 high. At (7, 4) the index is (1 + 2 * 1) % 4 = 3, the gradient
         // cell, with v = (112 + 32) & 255 = 144.
         const std::uint32_t cell = (x / 5 + 2 * (y / 3)) % 4;
         const std::uint32_t v = cell == 0   ? 0
                                 : cell == 1 ? 255
                                 : cell == 2 ? 128
                                             : (x * 16 + y * 8) & 255;
         // The low byte is at most 127 + 39 = 166, so it never carries into the green one.
         return v << 16 | (255 - v) << 8 | (v / 2 + x);
       }},
      {"smooth", 32, 16,
       [](std::uint32_t x, std::uint32_t y) { return (x * 3 + y) * 0x010101u + Hash(x, y) % 3; }},
  };
}

struct Params {
  std::uint16_t r, s;
  double t;
  bool best;
};

// Both search modes appear because they end differently: without best match the first candidate
// within the threshold wins, with it a later candidate of smaller error replaces the choice. The
// values 0.0 and 1e12 take the acceptance test to its extremes.
const Params kParams[] = {
    {2, 1, 0.01, true},   {4, 1, 0.001, true},  {4, 2, 0.002, false},   {8, 1, 0.0005, true},
    {8, 3, 0.003, false}, {16, 1, 0.001, true}, {16, 2, 0.0005, false}, {4, 1, 0.0, true},
    {8, 2, 0.0, false},   {8, 1, 0.05, true},   {4, 3, 1e12, true},     {2, 2, 0.2, false},
};

TEST(CodingPaths, EveryKernelTableAndTheScreenMatchTheReference) {
  const Path reference{&ScalarKernels(), 1, true};
  int compared = 0;
  for (const Picture_& pic : Pictures()) {
    const std::string bmp = testing::WriteTemp("paths.bmp", Bitmap(pic.width, pic.height, pic.rgb));
    for (const Params& p : kParams) {
      SCOPED_TRACE(::testing::Message()
                   << pic.name << " [" << p.r << "," << p.s << "," << p.t << "," << p.best << "]");
      // One reference run serves all the tables compared with it below.
      const Result expected = Encode(bmp, p.r, p.s, p.t, p.best, reference);
      // The list of tables ends with a null pointer.
      for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
        EXPECT_TRUE(Encode(bmp, p.r, p.s, p.t, p.best, {*k, 1, false}) == expected) << (*k)->name;
        ++compared;
      }
    }
  }
  // Five pictures with twelve parameter sets give 60 comparisons per table, so this fails if the
  // list of tables was empty and nothing was compared.
  EXPECT_GE(compared, 50);
}

TEST(CodingPaths, ThreadCountsChangeNothing) {
  const std::string bmp = testing::WriteTemp("threads.bmp", Bitmap(64, 48, Photo(40, 100)));
  for (const Params& p : {Params{8, 2, 0.002, true}, Params{4, 1, 0.004, false}}) {
    const Result expected = Encode(bmp, p.r, p.s, p.t, p.best, {&ScalarKernels(), 1, true});
    // Blocks may finish in any order with several threads, yet their buffers must be joined in
    // block order; 0 asks for one thread per usable processor.
    for (unsigned threads : {1u, 2u, 7u, 0u}) {
      EXPECT_TRUE(Encode(bmp, p.r, p.s, p.t, p.best, {&GetKernels(), threads, false}) == expected)
          << threads << " threads";
    }
  }
}

// With no domain position at all, a block that is not flat has no candidate; it is
// split even where threshold + 1000 is not above the threshold.
TEST(CodingPaths, NoCandidateMeansSplitWhateverTheThreshold) {
  // Range side 8 needs a domain window 16 wide, and the picture has only 8 columns.
  const std::string bmp = testing::WriteTemp("narrow.bmp", Bitmap(8, 16, Hash));
  for (bool reference : {true, false}) {
    const Path path{&GetKernels(), 1, reference};
    const Result huge = Encode(bmp, 8, 1, 1e12, true, path);
    const Result none = Encode(bmp, 8, 1, 0.0, true, path);
    // If a missing candidate could pass as a match, the huge threshold would accept it and the two
    // streams would differ.
    EXPECT_EQ(huge.words, none.words);
    // Code 0 (Split) opens the stream.
    EXPECT_EQ(huge.words[0] >> 14, 0);
  }
}

TEST(DomainCache, LevelsHoldWhatExtractDomainGives) {
  std::vector<std::uint8_t> plane(40 * 24);
  // A column ramp with a spike at every seventh sample, so that windows a step apart hold
  // different samples.
  for (std::size_t t = 0; t < plane.size(); ++t)
    plane[t] = static_cast<std::uint8_t>(t % 7 == 0 ? 200 : t % 40);
  DomainCache cache;
  cache.Create(3, 5, 3);
  // The largest window, 16 x 16 at column 12 and row 6, ends at column 28 and row 22, inside the
  // 40 x 24 plane.
  cache.SetPlane(plane.data(), 40, 3, 8);
  for (unsigned level = 0; level < 3; ++level) {
    const std::uint16_t side = static_cast<std::uint16_t>(8 >> level);
    for (std::int32_t i = 0; i < 5; ++i) {
      for (std::int32_t j = 0; j < 3; ++j) {
        Square expected;
        expected.ExtractDomain(plane.data(), 40, i * 3, j * 3, side, 2);
        const DomainBlock d = cache.Fetch(level, i, j);
        ASSERT_EQ(d.side, side);
        ASSERT_EQ(std::vector<std::uint8_t>(d.data, d.data + d.count),
                  std::vector<std::uint8_t>(expected.data, expected.data + expected.count));
        EXPECT_EQ(d.sum, expected.sum);
        EXPECT_EQ(d.mean, expected.mean);
        EXPECT_EQ(d.spread, expected.spread);
      }
    }
  }
  // The right side counts only the samples of 15 entries at sides 8, 4 and 2; the statistics come
  // on top.
  EXPECT_GT(cache.Bytes(), 15u * (64 + 16 + 4));
  const std::size_t held = cache.Bytes();
  // A new plane reuses the memory and gives its own samples.
  plane.assign(plane.size(), 9);
  // Needed although the pointer is unchanged: built levels hold copies of the old samples, and
  // SetPlane drops them.
  cache.SetPlane(plane.data(), 40, 3, 8);
  // At side 4 the sum is 144 and the squares add up to 1296, so the spread is 16 * 1296 - 144 *
  // 144 = 0 exactly.
  EXPECT_EQ(cache.Fetch(1, 4, 2).spread, 0.0);
  EXPECT_EQ(cache.Fetch(1, 4, 2).mean, 9.0);
  EXPECT_EQ(cache.Bytes(), held);
  cache.Destroy();
  EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace

}  // namespace fif
