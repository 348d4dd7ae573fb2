// fiftool encode as users run it: the bytes and console text of Quarnel, from a bitmap
// or a PNG, on any number of threads and on the reference path; its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/fiftool/files.h"
#include "apps/fiftool/png_io.h"
#include "apps/fiftool/progress_bar.h"
#include "testing/run_program.h"
#include "testing/test_bitmap.h"

namespace fif {

namespace {

namespace fs = std::filesystem;

using Result = testing::RunResult;

// Both streams go to fixed names in the test's folder, so each call overwrites what the last one
// left there; a test that runs two programs has to keep the returned Result.
Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
  const std::string dir = testing::TestDir();
  return testing::RunCaptured(testing::CommandLine(program, args), dir + "stdout", dir + "stderr");
}

// A fixed pattern, so every run encodes the same picture. Three bytes are packed at bits 16, 8 and
// 0: for x = 1, y = 1, h is 20 ^ 1 = 21, which gives 9, 12 and 79, or 0x090C4F.
std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = (x * 7 + y * 13) ^ (x * y);
  return ((h * 37) & 255) << 16 | ((x * 9 + y * 3) & 255) << 8 | ((h ^ 0x5A) & 255);
}

TEST(FiftoolEncode, SameBytesAsQuarnel) {
  const std::string dir = testing::TestDir();
  // Width 27: rows with padding, and a cropped margin.
  const std::string bmp = testing::WriteTemp("enc.bmp", testing::Bitmap(27, 21, Pixel));
  // Range sizes 4, 8 and 2 all leave a remainder on 27x21 (24x20, 24x16 and 26x20 are coded), so
  // the crop note counted below is due for each string.
  for (const char* params : {"[4,1,0.002,1]", "[8,2,0.01,0]", "[2,3,0.05,1]"}) {
    const Result quarnel = RunProgram(QUARNEL_PATH, {bmp, dir + "q.fif", params});
    ASSERT_EQ(quarnel.exit, 0) << params;
    const std::vector<std::uint8_t> expected = testing::ReadAll(dir + "q.fif");
    // The empty entry leaves the thread count at its default; the others spell the option in three
    // ways and take the reference path. The output must not depend on which is used.
    const std::vector<std::vector<std::string>> ways = {
        {}, {"--threads", "1"}, {"--threads=2"}, {"-j7"}, {"--reference"}};
    for (const auto& way : ways) {
      std::vector<std::string> args = {"encode", bmp, dir + "f.fif", params};
      args.insert(args.end(), way.begin(), way.end());
      const Result r = RunProgram(FIFTOOL_PATH, args);
      EXPECT_EQ(r.exit, 0) << params << " " << (way.empty() ? "" : way[0]);
      EXPECT_EQ(testing::ReadAll(dir + "f.fif"), expected) << params;
      // Not a terminal: the crop note and the result line on standard error, nothing else.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
      // The size reported has to be that of Quarnel's file, so a right file with a wrong message
      // still fails.
      EXPECT_NE(r.err.find(dir + "f.fif: " + std::to_string(expected.size()) + " bytes"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST(FiftoolEncode, PngGivesThePlanesOfTheBitmap) {
  const std::string dir = testing::TestDir();
  // 20 and 12 are both multiples of the range size 4 used below, so no cropping can hide a
  // difference in which rows are read first.
  const std::vector<std::uint8_t> bitmap = testing::Bitmap(20, 12, Pixel);
  const std::string bmp = testing::WriteTemp("same.bmp", bitmap);
  // The same pixels as a PNG: the bitmap's stored row 0 is the picture's bottom row.
  fiftool::Raster raster;
  std::string error;
  ASSERT_TRUE(fiftool::LoadPicture(bmp, &raster, &error)) << error;
  std::vector<std::uint8_t> png;
  // The PNG is made from the loaded raster through ViewOf, so both inputs come from one set of
  // pixels, and only the reading of the two formats can make the files differ.
  ASSERT_TRUE(fiftool::EncodePng(fiftool::ViewOf(raster), &png, &error)) << error;
  const std::string pngPath = testing::WriteTemp("same.png", png);
  ASSERT_EQ(RunProgram(QUARNEL_PATH, {bmp, dir + "q.fif", "[4,2,0.001,1]"}).exit, 0);
  const Result r =
      RunProgram(FIFTOOL_PATH, {"encode", pngPath, dir + "p.fif", "[4,2,0.001,1]", "--quiet"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testing::ReadAll(dir + "p.fif"), testing::ReadAll(dir + "q.fif"));
}

TEST(FiftoolEncode, RefusesWhatItCannotDo) {
  const std::string dir = testing::TestDir();
  const std::string bmp = testing::WriteTemp("ok.bmp", testing::Bitmap(8, 8, Pixel));
  // The eight signature bytes mark it as a PNG, but the two after them are too few for even one
  // chunk, so the refusal has to come from reading the contents.
  const std::string junk =
      testing::WriteTemp("junk.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2});
  struct Case {
    // Exit code 1 stands for wrong arguments, 2 for an input or output that fails although the
    // arguments are well formed.
    std::vector<std::string> args;
    int exit;
    // A part of the message, looked for anywhere on standard error, not the whole text.
    std::string err;
  } cases[] = {
      {{"encode"}, 1, "fiftool encode: give IN and OUT"},
      {{"encode", bmp}, 1, "fiftool encode: give IN and OUT"},
      {{"encode", bmp, dir + "a.fif", "[3,1,0.1,1]"}, 1, "parameters"},
      {{"encode", bmp, dir + "a.fif", "--threads", "0"}, 1, "--threads"},
      {{"encode", bmp, dir + "a.fif", "--threads"}, 1, "--threads"},
      {{"encode", bmp, dir + "a.fif", "--fast"}, 1, "unknown option '--fast'"},
      {{"encode", dir + "missing.bmp", dir + "a.fif"}, 2, "missing.bmp"},
      {{"encode", junk, dir + "a.fif"}, 2, "junk.png"},
      {{"encode", bmp, dir + "no/such/dir/a.fif", "--quiet"}, 2, "no/such/dir/a.fif"},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(FIFTOOL_PATH, c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args.back();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args.back() << ": " << r.err;
    // The cases share this output path and nothing removes it between them, so a file left by one
    // case also fails those after it.
    EXPECT_FALSE(fs::exists(dir + "a.fif"));
  }
}

TEST(FiftoolEncode, ProgressBarLine) {
  // A quarter of 8 cells is 2 marks. 3 seconds for a quarter means 12 in all, so 9 are left.
  EXPECT_EQ(fiftool::BarLine(0.25, 3.0, "size 25.00%", 8),
            "[##......]  25.0%  0:03, about 0:09 left  size 25.00%");
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the time gains an hours field; a finished
  // bar gives no estimate, and an empty text adds no trailing spaces.
  EXPECT_EQ(fiftool::BarLine(1.0, 3725.0, "", 4), "[####] 100.0%  1:02:05");
  // No estimate before the first hundredth.
  EXPECT_EQ(fiftool::BarLine(0.005, 1.0, "", 4), "[....]   0.5%  0:01");
}

}  // namespace

}  // namespace fif
