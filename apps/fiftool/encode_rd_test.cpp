// fiftool encode --rd as a program: files written, exit codes, and nothing lost.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/strict_decode.h"
#include "testing/test_bitmap.h"

namespace fif {

namespace {

using testing::ReadAll;
using testing::WriteTemp;

// The shell splits args, so one string can carry several arguments, but a path with a space would
// break apart. Both streams are thrown away, so only the exit code can be tested.
int Encode(const std::string& args) {
  const std::string cmd = std::string(FIFTOOL) + " encode " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return testing::ExitCode(status);
}

std::string Picture() {
  return WriteTemp("rd.bmp", testing::Bitmap(40, 24, [](std::uint32_t x, std::uint32_t y) {
                     return ((x * 7 + y * y) % 256) << 16 | ((x * y) % 256) << 8 | (x ^ y) * 5;
                   }));
}

TEST(FiftoolEncodeRd, WritesValidFilesForEveryTarget) {
  const std::string in = Picture();
  const std::string out = testing::TestDir() + "rd.fif";
  for (const char* target : {"--lambda 50", "--size 600", "--bpp 3", "--psnr 30"}) {
    // Removed before each run, so a file from the previous target can't pass for this one's.
    std::remove(out.c_str());
    ASSERT_EQ(Encode(in + " " + out + " --rd --threads 2 --quiet " + target), 0) << target;
    const auto file = ReadAll(out);
    EXPECT_EQ(testing::StrictDecode(file).fault, "") << target;
    // A size or a rate is an upper limit, not a goal to hit exactly: 3 bits for each of 40 x 24
    // pixels is 360 bytes. Lambda and PSNR set no limit on size, so those files need only decode.
    if (std::string(target) == "--size 600") {
      EXPECT_LE(file.size(), 600u);
    } else if (std::string(target) == "--bpp 3") {
      EXPECT_LE(file.size(), 40u * 24 * 3 / 8);
    }
  }
}

TEST(FiftoolEncodeRd, RefusesBadArgumentsAndBadInputWithoutTouchingTheOutput) {
  const std::string in = Picture();
  // The output exists beforehand with known bytes, so a run that truncates it before finding its
  // fault is caught.
  const std::string out = WriteTemp("kept.fif", {1, 2, 3});
  struct Case {
    std::string args;
    // 1 for arguments refused as such, 2 for a failure in the work itself. A size of 30 is well
    // formed, so it counts as the second kind.
    int code;
  } cases[] = {
      {in + " --rd", 1},
      {in + " " + out + " --rd --lambda 5 --size 900", 1},
      {in + " " + out + " --rd --lambda x", 1},
      {in + " " + out + " --rd --range 12", 1},
      {in + " " + out + " --rd --threads", 1},
      {in + " " + out + " --rd --size 30", 2},
      {testing::TestDir() + "missing.bmp " + out + " --rd", 2},
      {WriteTemp("notbmp.bmp", {'x', 'y', 'z'}) + " " + out + " --rd", 2},
      {in + " " + testing::TestDir() + "no/such/folder/x.fif --rd", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.args), c.code) << c.args;
    // Checked after each case without rewriting the file, so damage done by one case shows in all
    // the later ones.
    EXPECT_EQ(ReadAll(out), (std::vector<std::uint8_t>{1, 2, 3})) << c.args;
  }
}

}  // namespace

}  // namespace fif
