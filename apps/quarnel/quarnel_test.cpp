// Whole runs of the Quarnel program: bytes written, console text and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/test_bitmap.h"
#include "testing/test_files.h"

namespace fif {

namespace {

namespace fs = std::filesystem;
using testing::Bitmap;
using testing::Quote;
using testing::ReadAll;
using testing::WriteTemp;

// What one run of the program left behind. The two output streams are kept apart, so a test can
// tell which of them a message went to; exitCode is -1 when the status from pclose is not a normal
// exit.
struct RunResult {
  int exitCode;
  std::string out, err;
};

// Builds a shell command and reads standard output through a pipe while standard error goes to a
// file, since popen hands back just one stream. The call returns after the program has ended, so
// its output file can be checked at once.
RunResult Quarnel(const std::vector<std::string>& args) {
  // Tests may run in parallel processes: every run gets its own capture file.
  static int runs = 0;
  // The process id separates test processes running side by side, and the counter separates the
  // runs within one process.
  const std::string errPath = testing::TestDir() + "quarnel." + std::to_string(getpid()) + "." +
                              std::to_string(++runs) + ".err";
  std::string cmd = Quote(QUARNEL);
  // Quoting matters for the parameters as well as for paths: unquoted, the shell would take
  // [4,1,0.1,1] for a file name pattern.
  for (const auto& a : args) cmd.append(" ").append(Quote(a));
  cmd.append(" 2>").append(Quote(errPath));
  RunResult run;
  FILE* pipe = popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  // The pipe has been read to its end by now, so the program cannot block on a full pipe; waiting
  // for it here also means the error file is complete before it is read below.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(errPath);
  run.err.assign(std::istreambuf_iterator<char>(e), {});
  return run;
}

std::string Conformance(const std::string& name) {
  return std::string(TESTDATA) + "/conformance/" + name;
}

// Everything but the elapsed seconds of the last line.
std::string WithoutTime(const std::string& console) {
  // The label with its colon and two spaces is 16 characters, hence at + 16: the label stays and
  // the seconds go. Text without the label comes back whole, so a run that never printed it still
  // fails the comparison.
  const auto at = console.rfind("Compress time:  ");
  return at == std::string::npos ? console : console.substr(0, at + 16);
}

TEST(Quarnel, ConformanceVectorsAreByteExact) {
  std::ifstream cases(Conformance("cases.txt"));
  std::string line;
  int number = 0;
  while (std::getline(cases, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string input, params;
    fields >> input >> params;
    char name[16];
    // The number counts just the lines that hold a case, so the first of them belongs to
    // case01.fif whatever comments stand before it. Adding or moving a case shifts the names of
    // those after it.
    std::snprintf(name, sizeof name, "case%02d", ++number);
    const std::string out = testing::TestDir() + name + ".fif";
    const RunResult run = Quarnel({Conformance(input), out, params});
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(ReadAll(out), ReadAll(Conformance(std::string(name) + ".fif"))) << name;
    if (number == 1) {
      std::ifstream c(Conformance("console-case01.txt"), std::ios::binary);
      const std::string expected((std::istreambuf_iterator<char>(c)), {});
      EXPECT_EQ(WithoutTime(run.out), WithoutTime(expected));
      // WithoutTime cut off what follows the label, so the end of the line, after the varying
      // seconds, is checked on its own.
      EXPECT_EQ(run.out.substr(run.out.size() - 4), " s\n ");
    }
  }
  // Without this count, a cases.txt that could not be opened would run no case and pass.
  EXPECT_EQ(number, 15);
}

TEST(Quarnel, FlatPictureGivesTheThirtyThreeByteFile) {
  const auto bmp = Bitmap(4, 4, [](std::uint32_t, std::uint32_t) { return 0xFF8000u; });
  const std::string out = testing::TestDir() + "flat.fif";
  const RunResult run = Quarnel({WriteTemp("flat.bmp", bmp), out, "[2,1,0,1]"});
  EXPECT_EQ(run.exitCode, 0);
  // The first 17 bytes are the header: size 4 x 4 and range 2 as two-byte values, low byte first,
  // and in its last four bytes the stream length, 0x10 = 16. 17 + 16 gives the 33 bytes.
  const std::vector<std::uint8_t> expected = {0x7A, 0x71, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02,
                                              0x00, 0x01, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0xEF,
                                              0xBF, 0xFE, 0xFB, 0xA0, 0xFF, 0x0A, 0x28, 0x80, 0x02,
                                              0x20, 0x80, 0x02, 0x08, 0x00, 0x00};
  EXPECT_EQ(ReadAll(out), expected);
  std::string lines = "Origin size: 4x4\nNew size: 4x4\n";
  // A 4 x 4 picture in ranges of 2 has 4 blocks in each of 3 colours, so 12 progress reports. Each
  // block costs 10 bits, or 1.25 bytes, for 4 samples: the ratio stays at 31.25% while the first
  // figure climbs from 8.33% to 100%.
  for (int b = 1; b <= 12; ++b) {
    char progress[80];
    std::snprintf(progress, sizeof progress, "Complete %3.2f%%   compress: %3.2f%% \r",
                  b / 12.0 * 100.0, (b * 10 * 0.125) / (b * 4) * 100.0);
    lines += std::string("\n**2**\n") + progress;
  }
  EXPECT_EQ(WithoutTime(run.out), lines + "\nCompress time:  ");
}

TEST(Quarnel, RejectedArgumentsAndFailedRuns) {
  const auto bmp = WriteTemp("small.bmp", Bitmap(8, 8, [](std::uint32_t x, std::uint32_t y) {
                               return (x * 37 + y * 91) * 0x010101u;
                             }));
  const std::string dir = testing::TestDir() + "runs/";
  fs::create_directories(dir);
  // outPrefix must begin the standard output, and is all of it when the exit code is 1. errPart
  // may stand anywhere in the error text; an empty one matches whatever is there.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outPrefix, errPart;
  } cases[] = {
      {{bmp, dir + "a.fif"}, 1, "Invalid parameters", ""},
      {{bmp, dir + "a.fif", "[4,1,0.1]"}, 1, "Invalid parameters", ""},
      {{bmp, dir + "a.fif", "[3,1,0.1,1]"}, 1, "Invalid parameters", ""},
      {{bmp, dir + "a.fif", "[4,0,0.1,1]"}, 1, "Invalid parameters", ""},
      {{dir + "missing.bmp", dir + "a.fif", "[4,1,0.1,1]"}, 2, "", "Не удалось открыть файл!"},
      {{bmp, dir + "no/such/dir/a.fif", "[4,1,0.1,1]"}, 2, "Origin size: 8x8\nNew size: 8x8\n", ""},
  };
  for (const Case& c : cases) {
    const RunResult run = Quarnel(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.out.substr(0, c.outPrefix.size()), c.outPrefix) << c.args.back();
    if (c.exitCode == 1) {
      EXPECT_EQ(run.out, c.outPrefix);
    }
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir + "a.fif"));
  }
  const RunResult noDir = Quarnel({bmp, dir + "no/such/dir/a.fif", "[4,1,0.1,1]"});
  // The carriage return is the end of the last progress report, so this also shows that the
  // message comes after the coding and that the time is still printed.
  EXPECT_NE(noDir.out.find("\rCan't create " + dir + "no/such/dir/a.fif\nCompress time:  "),
            std::string::npos);
  // An output path that cannot be replaced: the run fails and leaves nothing behind.
  fs::create_directories(dir + "taken.fif/inside");
  EXPECT_EQ(Quarnel({bmp, dir + "taken.fif", "[4,1,0.1,1]"}).exitCode, 2);
  EXPECT_TRUE(fs::is_directory(dir + "taken.fif/inside"));
  // Covers all the runs above: neither an output nor a temporary file may remain beside the folder
  // made here.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_TRUE(entry.path().filename() == "taken.fif") << entry.path();
}

TEST(Quarnel, PictureSmallerThanTheRangeGivesAnEmptyFile) {
  const auto bmp =
      WriteTemp("tiny.bmp", Bitmap(40, 8, [](std::uint32_t x, std::uint32_t) { return x; }));
  const std::string out = testing::TestDir() + "tiny.fif";
  const RunResult run = Quarnel({bmp, out, "[16,1,0.1,1]"});
  EXPECT_EQ(run.exitCode, 0);
  // Sizes are cut down to whole ranges: 40 becomes 2 x 16 = 32, and 8 becomes 0. No block is
  // coded, so no progress stands between the size lines and the time.
  EXPECT_EQ(WithoutTime(run.out), "Origin size: 40x8\nNew size: 32x0\n\nCompress time:  ");
  EXPECT_NE(run.err.find("smaller than the range size 16"), std::string::npos);
  // The header alone, with width 32, height 0, range 16 and a stream length of 0.
  const std::vector<std::uint8_t> header = {0x7A, 0x71, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x10,
                                            0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(ReadAll(out), header);
}

TEST(Quarnel, ReplacesAnExistingFileOnlyWhenComplete) {
  const auto bmp = WriteTemp(
      "replace.bmp", Bitmap(8, 8, [](std::uint32_t x, std::uint32_t) { return x * 0x202020u; }));
  const std::string out = testing::TestDir() + "replace.fif";
  std::ofstream(out) << "old contents";
  chmod(out.c_str(), 0640);
  EXPECT_EQ(Quarnel({bmp, out, "[4,1,0.1,1]"}).exitCode, 0);
  const auto bytes = ReadAll(out);
  ASSERT_GE(bytes.size(), 17u);
  // The old text begins with 'o' and a coded file with 0x7A, which is 'z', so the first byte tells
  // which of the two is there.
  EXPECT_EQ(bytes[0], 'z');
}

TEST(Quarnel, SearchModesChooseDifferently) {
  const auto bmp = WriteTemp("modes.bmp", Bitmap(32, 32, [](std::uint32_t x, std::uint32_t y) {
                               return ((x * x + 3 * y * y + x * y) % 251) * 0x010101u;
                             }));
  const std::string first = testing::TestDir() + "first.fif",
                    best = testing::TestDir() + "best.fif";
  ASSERT_EQ(Quarnel({bmp, first, "[8,2,0.05,0]"}).exitCode, 0);
  ASSERT_EQ(Quarnel({bmp, best, "[8,2,0.05,1]"}).exitCode, 0);
  EXPECT_NE(ReadAll(first), ReadAll(best));
  // Blocks are coded on every core, so a repeated run also checks that the order in which threads
  // finish does not reach the file.
  ASSERT_EQ(Quarnel({bmp, best + "2", "[8,2,0.05,1]"}).exitCode, 0);
  EXPECT_EQ(ReadAll(best), ReadAll(best + "2"));  // the same picture codes the same
}

TEST(Quarnel, StreamGrowsBeyondItsFirstCapacity) {
  // 2 x 2 Match records with 20 index bits cost 41 bits per 4 samples, more than the
  // 9.6 bits per sample the stream is first sized for.
  const auto bmp = WriteTemp("noise.bmp", Bitmap(600, 600, [](std::uint32_t x, std::uint32_t y) {
                               // Unsigned products wrap modulo 2^32, which gives the same noise on
                               // every run.
                               std::uint32_t h = x * 2654435761u ^ y * 40503u;
                               h ^= h >> 13;
                               return h * 2246822519u;
                             }));
  const std::string out = testing::TestDir() + "noise.fif";
  ASSERT_EQ(Quarnel({bmp, out, "[2,1,1,0]"}).exitCode, 0);
  const auto bytes = ReadAll(out);
  // The stream length, low byte first. The top byte is cast before its shift because a byte
  // promotes to int, where a value of 128 or more shifted by 24 would reach the sign bit.
  const std::uint32_t n =
      bytes[13] | bytes[14] << 8 | bytes[15] << 16 | static_cast<std::uint32_t>(bytes[16]) << 24;
  // 600 x 600 x 3 = 1,080,000 samples at 9.6 bits make 1,296,000 bytes, the first capacity. At 41
  // bits for each of 270,000 blocks the stream would take 1,383,750, so passing this bound proves
  // that it grew.
  EXPECT_GT(n, 1296000u);
  EXPECT_EQ(bytes.size(), 17u + n);
}

}  // namespace

}  // namespace fif
