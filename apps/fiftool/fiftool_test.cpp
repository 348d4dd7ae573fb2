// fiftool as users run it: the real program, its output files, exit codes and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/png_io.h"
#include "fif/fif.h"
#include "testing/decoded.h"
#include "testing/run_program.h"
#include "testing/stream_builder.h"
#include "testing/test_files.h"

namespace fif {

namespace {

namespace fs = std::filesystem;

using testing::Conformance;
using testing::ReadBytes;
using testing::ReadText;
using testing::WriteBytes;
using Result = testing::RunResult;

// The captured streams share the folder with the tool's own output, so a test that checks for
// leftovers has to go through Files, which skips them.
class Fiftool : public testing::FolderTest {
 protected:
  Result Run(const std::vector<std::string>& args) { return RunProgram(FIFTOOL_PATH, args); }

  // Each run overwrites the streams of the one before; only the returned Result keeps them.
  Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
    return testing::RunCaptured(testing::CommandLine(program, args), dir_ / "stdout",
                                dir_ / "stderr");
  }

  // Files in the folder other than the captured streams.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      if (n != "stdout" && n != "stderr") names.push_back(n);
    }
    // A directory is listed in no set order, and the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The name is padded to two digits: 1 gives case01.decoded.bmp. ParseBmp returns null on success;
// a bad file fails the test but still returns the raster, so the caller's comparison runs too.
fiftool::Raster LoadExpected(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "case%02d.decoded.bmp", n);
  const std::vector<std::uint8_t> bytes = ReadBytes(Conformance(name));
  fiftool::Raster r;
  EXPECT_EQ(fiftool::ParseBmp(bytes.data(), bytes.size(), &r), nullptr);
  return r;
}

TEST_F(Fiftool, DecodesEveryConformanceFileToBmpAndPng) {
  for (int n = 1; n <= 15; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "case%02d.fif", n);
    const fiftool::Raster expected = LoadExpected(n);
    for (const char* out : {"out.bmp", "out.png"}) {
      const Result r = Run({"decode", Conformance(name).string(), Path(out)});
      ASSERT_EQ(r.exit, 0) << name << r.err;
      // Only the result line.
      EXPECT_EQ(r.err.rfind(Path(out) + ": ", 0), 0u) << r.err;
      // One newline means that no note and no progress text came with the result line.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      const std::vector<std::uint8_t> bytes = ReadBytes(Path(out));
      fiftool::Raster got;
      std::string detail;
      // Index 4 is the first letter of the extension in "out.bmp" and "out.png", and it picks the
      // reader that matches the format asked for.
      const char* fault = out[4] == 'b'
                              ? fiftool::ParseBmp(bytes.data(), bytes.size(), &got)
                              : fiftool::ParsePng(bytes.data(), bytes.size(), &got, &detail);
      ASSERT_EQ(fault, nullptr) << name << " " << out;
      // Equal bytes alone could be a picture of another shape. Equal width and an equal number of
      // bytes together fix the height too.
      EXPECT_EQ(got.width, expected.width);
      EXPECT_EQ(got.bgr, expected.bgr) << name << " " << out;
    }
  }
  // All the runs wrote to the same two names, so a third name would be a temporary file left
  // behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.bmp", "out.png"}));  // no leftovers
}

TEST_F(Fiftool, PassesOption) {
  const std::string in = Conformance("case01.fif").string();
  ASSERT_EQ(Run({"decode", in, Path("default.bmp")}).exit, 0);
  ASSERT_EQ(Run({"decode", in, Path("ten.bmp"), "--passes", "10"}).exit, 0);
  ASSERT_EQ(Run({"decode", in, Path("one.bmp"), "--passes", "1"}).exit, 0);
  // Here the option stands before the operands, in the other runs after them; both orders have to
  // work.
  ASSERT_EQ(Run({"decode", "--passes", "0", in, Path("zero.bmp")}).exit, 0);
  EXPECT_EQ(ReadBytes(Path("ten.bmp")), ReadBytes(Path("default.bmp")));
  // Guards against an ignored option: if the count had no effect, the match with ten passes above
  // would prove nothing.
  EXPECT_NE(ReadBytes(Path("one.bmp")), ReadBytes(Path("default.bmp")));
  const std::vector<std::uint8_t> zero = ReadBytes(Path("zero.bmp"));
  fiftool::Raster white;
  ASSERT_EQ(fiftool::ParseBmp(zero.data(), zero.size(), &white), nullptr);
  // With no passes the maps are not applied, so the output is the starting picture, all white.
  for (std::uint8_t v : white.bgr) ASSERT_EQ(v, 255);
}

TEST_F(Fiftool, BadInputExitsTwoWithOneLineNamingTheFile) {
  const std::vector<std::uint8_t> good = ReadBytes(Conformance("case09.fif"));
  // Works on a copy, so each case differs from the good file in one byte. Offsets 0, 2 and 8 are
  // the first byte of the mark, the version and the low byte of the range size.
  auto patched = [&](std::size_t at, std::uint8_t v) {
    std::vector<std::uint8_t> f = good;
    f[at] = v;
    return f;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    // A part of the message; the loop below checks the start of the line separately.
    const char* fault;
  } cases[] = {
      {"magic.fif", patched(0, 'B'), "not a fif file"},
      {"version.fif", patched(2, 2), "unsupported version"},
      {"short.fif", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), "header cut short"},
      {"range.fif", patched(8, 3), "outside the format's limits"},
      {"cut.fif", std::vector<std::uint8_t>(good.begin(), good.end() - 4),
       "beyond the end of the file"},
      {"code3.fif", fif::testing::StreamBuilder(4, 4, 4, 1).Field(2, 3).File(8),
       "code 3 (record at bit 0)"},
  };
  // Stands in for a picture the user already has, which a refused decode must not overwrite.
  WriteBytes(Path("keep.bmp"), {'k', 'e', 'e', 'p'});
  for (const Case& c : cases) {
    WriteBytes(Path(c.name), c.file);
    // One output doesn't exist yet and the other does, so a refusal has to neither create a file
    // nor replace one.
    for (const char* out : {"new.png", "keep.bmp"}) {
      const Result r = Run({"decode", Path(c.name), Path(out)});
      EXPECT_EQ(r.exit, 2) << c.name;
      EXPECT_EQ(r.err.rfind("fiftool: " + Path(c.name) + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // info reads the same files by its own command, so it has to refuse them as decode does.
    EXPECT_EQ(Run({"info", Path(c.name)}).exit, 2) << c.name;
  }
  // Looked at once, after all the cases: a file made by any of them would still be here.
  EXPECT_FALSE(fs::exists(Path("new.png")));
  EXPECT_EQ(ReadText(Path("keep.bmp")), "keep");

  const Result missing = Run({"decode", Path("missing.fif"), Path("new.bmp")});
  EXPECT_EQ(missing.exit, 2);
  EXPECT_EQ(missing.err, "fiftool: " + Path("missing.fif") + ": cannot open the file\n");
  // The input is good, so the failure comes from the output side, and the message has to name the
  // output path instead of the input.
  const Result noFolder =
      Run({"decode", Conformance("case09.fif").string(), Path("no/such/folder/out.bmp")});
  EXPECT_EQ(noFolder.exit, 2);
  EXPECT_NE(noFolder.err.find("no/such/folder/out.bmp: cannot create"), std::string::npos);
}

TEST_F(Fiftool, EmptyPictureGoesToBmpButNotToPng) {
  // Width 0 and height 8: a well-formed file with no blocks, and so no records.
  WriteBytes(Path("empty.fif"), fif::testing::StreamBuilder(0, 8, 4, 1).File(0));
  const Result png = Run({"decode", Path("empty.fif"), Path("empty.png")});
  // Code 2 and not 1, because the arguments are right and it is the picture that PNG can't hold.
  EXPECT_EQ(png.exit, 2);
  EXPECT_NE(png.err.find("PNG cannot hold an empty picture"), std::string::npos) << png.err;
  EXPECT_FALSE(fs::exists(Path("empty.png")));
  EXPECT_EQ(Run({"decode", Path("empty.fif"), Path("empty.bmp")}).exit, 0);
  // The 14-byte file header and the 40-byte info header, with no pixel rows after them.
  EXPECT_EQ(ReadBytes(Path("empty.bmp")).size(), 54u);
}

TEST_F(Fiftool, WrongArgumentsExitOneWithOneLine) {
  const std::string in = Conformance("case09.fif").string();
  // Tested apart from the table below, because the help it prints takes more than one line.
  const Result none = Run({});
  EXPECT_EQ(none.exit, 1);
  EXPECT_NE(none.err.find("usage: fiftool COMMAND"), std::string::npos) << none.err;
  // The input named in these lists is a good file, so a code of 1 can only come from the
  // arguments.
  const std::vector<std::vector<std::string>> wrong = {
      {"unpack", in},
      {"decode", in},
      {"decode", in, Path("a.bmp"), Path("b.bmp")},
      {"decode", in, Path("out.jpg")},
      {"decode", in, Path("out.bmp"), "--passes"},
      {"decode", in, Path("out.bmp"), "--passes", "1001"},
      {"decode", in, Path("out.bmp"), "--passes", "-1"},
      {"decode", in, Path("out.bmp"), "--passes", "3x"},
      {"decode", in, Path("out.bmp"), "--quality", "3"},
      {"decode", in, Path("out.bmp"), "--scale", "0"},
      {"decode", in, Path("out.bmp"), "--scale", "17"},
      {"decode", in, Path("out.bmp"), "--scale", "2", "--width", "10"},
      {"decode", in, Path("out.bmp"), "--width", "0"},
      {"decode", in, Path("out.bmp"), "--height", "65536"},
      {"info"},
      {"info", "--passes", "3", in},
      {"compare", in},
  };
  for (const auto& args : wrong) {
    const Result r = Run(args);
    EXPECT_EQ(r.exit, 1) << args.back();
    // Only the bare word is required, since a message may go on with a colon or with the command's
    // name.
    EXPECT_EQ(r.err.rfind("fiftool", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Many of the lists name an output that could be written, so this shows that they were refused
  // before any file was created.
  EXPECT_TRUE(Files().empty());

  // Help that was asked for goes to standard output with code 0, unlike the call without arguments
  // above.
  const Result help = Run({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* word : {"fiftool decode [OPTIONS] IN.fif OUT", "fiftool info",
                           "fiftool compare [OPTIONS] A B", "Exit codes"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const Result decodeHelp = Run({"decode", "--help"});
  EXPECT_EQ(decodeHelp.exit, 0);
  EXPECT_NE(decodeHelp.out.find("usage: fiftool decode"), std::string::npos);
}

TEST_F(Fiftool, CompareReportsPsnrAndLargestDifference) {
  // 10 x 10 pixels, three of the 300 samples off by 255: MSE 255^2 / 100, PSNR 20 dB.
  fiftool::Raster a;
  a.width = a.height = 10;
  a.bgr.assign(300, 0);
  fiftool::Raster b = a;
  // The first, a middle and the last sample, so a comparison that stops short of either end gives
  // another PSNR. The squared error is 3 x 255^2 over 300 samples, and 10 log10(100) is 20.
  b.bgr[0] = b.bgr[150] = b.bgr[299] = 255;
  WriteBytes(Path("a.bmp"), fiftool::EncodeBmp(fiftool::ViewOf(a)));
  std::vector<std::uint8_t> png;
  std::string error;
  // One side is a BMP and the other a PNG, so the comparison also depends on both readers giving
  // the same row order.
  ASSERT_TRUE(fiftool::EncodePng(fiftool::ViewOf(b), &png, &error));
  WriteBytes(Path("b.png"), png);
  const Result r = Run({"compare", Path("a.bmp"), Path("b.png")});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "area 10x10\nPSNR 20.00 dB\nmax difference 255\n");

  // A decoded picture against the conformance picture and against its source bitmap.
  const std::string in = Conformance("case01.fif").string();
  ASSERT_EQ(Run({"decode", in, Path("case01.png")}).exit, 0);
  const Result same =
      Run({"compare", Path("case01.png"), Conformance("case01.decoded.bmp").string()});
  // Equal pictures have a squared error of 0, which makes the PSNR infinite; it has wording of its
  // own.
  EXPECT_EQ(same.out, "area 64x48\nPSNR inf dB (identical)\nmax difference 0\n");
  // The coding is lossy, so only the presence of a figure is checked, not its value.
  const Result source = Run({"compare", Conformance("mix64x48.bmp").string(), Path("case01.png")});
  EXPECT_EQ(source.exit, 0);
  EXPECT_NE(source.out.find("PSNR "), std::string::npos);

  // The smaller width and the smaller height are taken separately: 7 of 7 and 10, 9 of 9 and 10.
  // Only the start of the output is checked, as the figures after it depend on the picture.
  const Result sizes = Run({"compare", Conformance("mix7x9.bmp").string(), Path("a.bmp")});
  EXPECT_EQ(sizes.exit, 0);
  EXPECT_EQ(
      sizes.out.rfind("area 7x9 (common part of 7x9 and 10x10, from the bottom-left corner)", 0),
      0u)
      << sizes.out;
  // A .fif is a valid file for decode and info, but compare takes only decoded pictures and says
  // which kinds.
  const Result notPicture = Run({"compare", in, Path("a.bmp")});
  EXPECT_EQ(notPicture.exit, 2);
  EXPECT_EQ(notPicture.err, "fiftool: " + in + ": not a BMP, PNG, JPEG or PPM picture\n");
}

TEST_F(Fiftool, InfoShowsHeaderAndRecordsBySide) {
  // The 4 x 4 example: R 2, four Flat records per plane.
  WriteBytes(Path("flat.fif"), {0x7A, 0x71, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01,
                                0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0xEF, 0xBF, 0xFE, 0xFB, 0xA0,
                                0xFF, 0x0A, 0x28, 0x80, 0x02, 0x20, 0x80, 0x02, 0x08, 0x00, 0x00});
  // The 33 bytes are a 17-byte header and a 16-byte stream, hence the 128 bits. Each plane has
  // four records of 10 bits, so green, the second plane, starts at bit 40, and three planes take
  // 120.
  const Result r = Run({"info", Path("flat.fif")});
  EXPECT_EQ(r.exit, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  for (const std::string& want :
       {std::string("size          4 x 4"), std::string("range size    2"),
        std::string("domain grid   1 x 1 positions, index bits 0 (column) and 0 (row)"),
        std::string("blocks        4 per plane (2 across, 2 down)"),
        std::string("green plane: 4 records, 40 bits from bit 40"),
        std::string("      2         4         0         0          40"),
        std::string("records take 120 of the stream's 128 bits")}) {
    // Whole lines are matched wherever they stand, so info may print further lines, but a change
    // in the spacing of these fails the test.
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want << "\n" << r.out;
  }
}

// --scale runs the maps larger; --width and --height reach any size from the next
// whole scale; a scale past the reader's limits is refused before anything is written.
TEST_F(Fiftool, ScaleAndSizeOptions) {
  const std::string in = Conformance("case01.fif").string();  // 64 x 48
  // Uses EXPECT, since a lambda that returns a value can't hold an ASSERT; a bad file marks the
  // failure and the test goes on.
  auto load = [&](const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadBytes(Path(name));
    fiftool::Raster r;
    std::string detail;
    EXPECT_EQ(fiftool::ParsePng(bytes.data(), bytes.size(), &r, &detail), nullptr) << name;
    return r;
  };
  ASSERT_EQ(Run({"decode", in, Path("plain.png")}).exit, 0);
  ASSERT_EQ(Run({"decode", in, Path("one.png"), "--scale", "1"}).exit, 0);
  // The files are compared byte for byte, so scale 1 has to be the same as no scale at all, down
  // to the PNG encoding.
  EXPECT_EQ(ReadBytes(Path("one.png")), ReadBytes(Path("plain.png")));

  ASSERT_EQ(Run({"decode", in, Path("two.png"), "--scale", "2"}).exit, 0);
  const fiftool::Raster two = load("two.png");
  EXPECT_EQ(two.width, 128u);
  EXPECT_EQ(two.height, 96u);
  // The library decodes the same file at the same scale, which ties the tool's picture to the
  // decoder and not just to its size.
  DecodeOptions options;
  options.scale = 2;
  const fif::testing::Decoded library = fif::testing::DecodeWith(ReadBytes(in), options);
  ASSERT_EQ(library.status, DecodeStatus::Ok);
  // Row by row, so that a failure names the row. The library's pixels are packed at 3 x 128 bytes
  // a row, in the same row order as the raster.
  for (unsigned y = 0; y < 96; ++y)
    ASSERT_TRUE(std::equal(two.Row(y), two.Row(y) + 3 * 128,
                           library.pixels.begin() + 3 * 128 * static_cast<long>(y)))
        << "row " << y;

  // A side that is not given follows the coded 64x48: width 100 gives 100 x 48 / 64 = 75, height
  // 30 gives 30 x 64 / 48 = 40. When both are given they are taken as they are, so 50x200 changes
  // the proportions.
  const struct {
    std::vector<std::string> size;
    unsigned width, height;
  } sizes[] = {{{"--width", "128", "--height", "96"}, 128, 96},
               {{"--width", "100"}, 100, 75},
               {{"--height", "30"}, 40, 30},
               {{"--width", "50", "--height", "200"}, 50, 200}};
  for (const auto& c : sizes) {
    std::vector<std::string> args = {"decode", in, Path("sized.png")};
    args.insert(args.end(), c.size.begin(), c.size.end());
    ASSERT_EQ(Run(args).exit, 0) << c.size[0];
    const fiftool::Raster sized = load("sized.png");
    EXPECT_EQ(sized.width, c.width);
    EXPECT_EQ(sized.height, c.height);
    // The C API's picture at that size, pixel for pixel.
    fif_decode_options asked;
    fif_decode_options_init(&asked);
    // The list alternates option and value, so i steps by 2 and the conditional picks the field to
    // set. A side not named keeps its initial value.
    for (std::size_t i = 0; i < c.size.size(); i += 2)
      (c.size[i] == "--width" ? asked.width : asked.height) =
          static_cast<std::uint32_t>(std::stoul(c.size[i + 1]));
    // Format and orientation are set before the call so that the library delivers the layout of a
    // raster: blue first, bottom row first.
    fif_image api;
    fif_image_init(&api);
    api.format = FIF_BGR8;
    api.orientation = FIF_BOTTOM_UP;
    ASSERT_EQ(fif_decode_file(in.c_str(), &asked, &api, nullptr), FIF_OK);
    // Copied so that the library's memory can be freed at once. The comparison below also needs
    // rows without padding: for width 50 the stride has to be 150.
    const std::vector<std::uint8_t> pixels(api.pixels, api.pixels + api.stride * api.height);
    fif_free(api.pixels);
    EXPECT_EQ(pixels, sized.bgr) << c.size[0];
  }
  ASSERT_EQ(Run({"decode", in, Path("smooth.png"), "--scale", "2", "--smooth-edges"}).exit, 0);
  EXPECT_EQ(load("smooth.png").width, 128u);
  // The option must change the pixels and leave the size alone, so it is compared with the plain
  // picture at the same scale.
  EXPECT_NE(load("smooth.png").bgr, two.bgr);
  // The size of a whole scale is that scale's picture, untouched.
  ASSERT_EQ(Run({"decode", in, Path("exact.png"), "--width", "128"}).exit, 0);
  // Width 128 is exactly twice 64, so no resampling step may touch the picture on the way.
  EXPECT_EQ(load("exact.png").bgr, two.bgr);

  // 2048 / 128 is 16 blocks across and down, 256 per plane, and the loop adds one record for each
  // block of the three planes. Scale 4 would give 8192 x 8192, exactly 2^26 samples, so 5 is the
  // first whole scale over the limit.
  fif::testing::StreamBuilder big(2048, 2048, 128, 16);
  for (int i = 0; i < 3 * 256; ++i) big.Flat(9);
  WriteBytes(Path("big.fif"), big.File());
  const Result refused = Run({"decode", Path("big.fif"), Path("big.png"), "--scale", "5"});
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.err.find("big.fif: scale 5 would give a 10240x10240 picture: picture at this "
                             "scale larger than 2^26 samples per plane"),
            std::string::npos)
      << refused.err;
  // 16 times 64 is 1024, so 1025 is one pixel too wide. The height follows as 1025 x 48 / 64 =
  // 768.75, rounded to 769.
  const Result tooWide = Run({"decode", in, Path("wide.png"), "--width", "1025"});
  EXPECT_EQ(tooWide.exit, 2);
  EXPECT_NE(tooWide.err.find("1025x769 is more than 16 times the coded 64x48"), std::string::npos)
      << tooWide.err;
  // Both refusals must come before the output is created, so neither name may exist.
  EXPECT_FALSE(fs::exists(Path("big.png")));
  EXPECT_FALSE(fs::exists(Path("wide.png")));
}

}  // namespace

}  // namespace fif
