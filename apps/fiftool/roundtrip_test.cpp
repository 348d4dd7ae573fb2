// Encode, then decode: Quarnel's files through the decoder and fiftool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fiftool/bmp_io.h"
#include "testing/decoded.h"
#include "testing/run_program.h"
#include "testing/test_files.h"

namespace fif {

namespace {

namespace fs = std::filesystem;

using testing::ReadBytes;
using testing::TestData;
using testing::WriteBytes;

class RoundTrip : public testing::FolderTest {
 protected:
  // Runs a program; its standard output is returned, its exit code checked to be 0.
  std::string Run(const std::string& program, const std::vector<std::string>& args) {
    const std::string command = testing::CommandLine(program, args);
    const testing::RunResult r = testing::RunCaptured(command, dir_ / "stdout");
    EXPECT_EQ(r.exit, 0) << command << "\n" << r.out;
    return r.out;
  }
};

// Every conformance input, encoded by Quarnel with its parameters, decodes by both
// methods to the conformance picture.
TEST_F(RoundTrip, ConformanceInputsThroughQuarnel) {
  std::ifstream cases(TestData("conformance/cases.txt"));
  int n = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string input, parameters;
    fields >> input >> parameters;
    char expectedName[48];
    std::snprintf(expectedName, sizeof expectedName, "conformance/case%02d.decoded.bmp", ++n);
    Run(QUARNEL_PATH, {TestData("conformance/" + input).string(), Path("out.fif"), parameters});

    const std::vector<std::uint8_t> bmp = ReadBytes(TestData(expectedName));
    fiftool::Raster expected;
    ASSERT_EQ(fiftool::ParseBmp(bmp.data(), bmp.size(), &expected), nullptr);
    const std::vector<std::uint8_t> file = ReadBytes(Path("out.fif"));
    for (DecodeMethod method : {DecodeMethod::RecordList, DecodeMethod::Reparse}) {
      const fif::testing::Decoded d = fif::testing::DecodeWith(file, method);
      ASSERT_EQ(d.status, DecodeStatus::Ok) << line;
      ASSERT_EQ(d.width, expected.width) << line;
      const std::size_t stride = 3u * d.width + d.rowFill;
      for (unsigned y = 0; y < d.height; ++y)
        ASSERT_EQ(0, std::memcmp(&d.pixels[stride * y], expected.Row(y), 3u * d.width)) << line;
    }
  }
  EXPECT_EQ(n, 15);
}

// A photograph cut to 70 x 67, so that Quarnel crops it: the decoded picture is close to
// the original, lines up with it where the encoder keeps it (first stored rows, left
// columns), and both decoding methods agree on the encoder's real streams.
TEST_F(RoundTrip, PhotographCroppedByTheEncoder) {
  const std::vector<std::uint8_t> photo = ReadBytes(TestData("astronaut256.bmp"));
  fiftool::Raster full;
  ASSERT_EQ(fiftool::ParseBmp(photo.data(), photo.size(), &full), nullptr);
  auto cut = [&](std::uint32_t w, std::uint32_t h) {
    fiftool::Raster r;
    r.width = w;
    r.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
      r.bgr.insert(r.bgr.end(), full.Row(y), full.Row(y) + 3 * w);
    return r;
  };
  WriteBytes(Path("photo.bmp"), fiftool::EncodeBmp(fiftool::ViewOf(cut(70, 67))));

  struct Case {
    const char* parameters;
    std::uint32_t codedWidth, codedHeight;
    double minPsnr;  // measured 30.37, 25.39 and 25.45 dB
  } cases[] = {
      {"[16,4,0.002,1]", 64, 64, 30.0},
      {"[8,2,0.01,1]", 64, 64, 25.0},
      {"[4,2,0.02,0]", 68, 64, 25.0},
  };
  for (const Case& c : cases) {
    Run(QUARNEL_PATH, {Path("photo.bmp"), Path("photo.fif"), c.parameters});
    const std::vector<std::uint8_t> file = ReadBytes(Path("photo.fif"));
    ASSERT_EQ(fif::testing::DecodeWith(file, DecodeMethod::RecordList),
              fif::testing::DecodeWith(file, DecodeMethod::Reparse))
        << c.parameters;

    Run(FIFTOOL_PATH, {"decode", Path("photo.fif"), Path("photo.png")});
    WriteBytes(Path("kept.bmp"),
               fiftool::EncodeBmp(fiftool::ViewOf(cut(c.codedWidth, c.codedHeight))));
    const std::string whole = Run(FIFTOOL_PATH, {"compare", Path("photo.bmp"), Path("photo.png")});
    const std::string kept = Run(FIFTOOL_PATH, {"compare", Path("kept.bmp"), Path("photo.png")});
    // Against the whole original and against the part the encoder kept: the same numbers.
    const std::string measures = kept.substr(kept.find('\n') + 1);
    EXPECT_EQ(whole.substr(whole.find('\n') + 1), measures) << c.parameters;
    const std::size_t at = measures.find("PSNR ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::stod(measures.substr(at + 5)), c.minPsnr) << c.parameters << "\n" << measures;
  }
}

}  // namespace

}  // namespace fif
