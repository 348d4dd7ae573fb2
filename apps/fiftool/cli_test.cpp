// fiftool's command line as users type it: one row per case, with the arguments, what goes
// to standard input, the exit code, a line expected on standard output or error, and the
// files that must (or must not) be there afterwards. Run in a folder of pictures made by
// the fixture, so that the rows can name them plainly.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/png_io.h"
#include "apps/fiftool/ppm_io.h"
#include "testing/run_program.h"
#include "testing/test_files.h"

namespace fif {

namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadBytes;
using testing::WriteBytes;

using Result = testing::RunResult;

// 37 x 29: cropped by every range above 1.
fiftool::Raster Picture(std::uint32_t width = 37, std::uint32_t height = 29) {
  fiftool::Raster r;
  r.width = width;
  r.height = height;
  r.bgr.resize(std::size_t{3} * width * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &r.bgr[3 * (std::size_t{y} * width + x)];
      // Each channel has a pattern of its own, cut to 8 bits by the casts, so that swapped
      // channels or turned rows change the bytes. The pixel at x = 2, y = 1 gets 17, 0x58 and 195.
      p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<std::uint8_t>((x * y) ^ 0x5A);
      p[2] = static_cast<std::uint8_t>(200 - x * 2 - y);
    }
  return r;
}

std::vector<std::uint8_t> Png(const fiftool::Raster& r) {
  std::vector<std::uint8_t> png;
  std::string error;
  // A failure is only recorded and the bytes are returned all the same, because the ASSERT forms
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(fiftool::EncodePng(fiftool::ViewOf(r), &png, &error)) << error;
  return png;
}

// A PNG of `channels` samples per pixel (1 grey, 2 grey + alpha, 4 RGBA) from the picture's
// green (grey) or its colours, written through libpng's simplified interface.
std::vector<std::uint8_t> PngOf(const fiftool::Raster& r, int channels) {
  png_image image;
  // libpng expects this structure zeroed, with its version set, before any call that takes it.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = r.width;
  image.height = r.height;
  // BGRA lets the raster's blue, green, red order go in as it stands, with alpha added after each
  // pixel.
  image.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 2 ? PNG_FORMAT_GA : PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> samples;
  // Starts at the raster's last row, which is the top of the picture, because a PNG holds the top
  // row first. The unsigned counter is tested before it is lowered, so row 0 is still written and
  // the loop then ends.
  for (std::uint32_t row = r.height; row-- > 0;) {
    for (std::uint32_t x = 0; x < r.width; ++x) {
      const std::uint8_t* p = r.Row(row) + 3 * x;
      if (channels == 4) samples.insert(samples.end(), {p[0], p[1], p[2]});
      if (channels <= 2) samples.push_back(p[1]);
      // Alpha changes along the row (0, 9, 18 and so on), so a reader that blended it into the
      // colours would give other pixels than the picture without alpha.
      if (channels != 1) samples.push_back(static_cast<std::uint8_t>(x * 9));
    }
  }
  png_alloc_size_t size = 0;
  // This pass has no buffer and only finds the size; the next one writes the PNG, and the last
  // resize trims the buffer to the size reported. The macro takes image and size by name and adds
  // the addresses itself.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, samples.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// A 16-bit RGB PNG without gamma chunks, every sample v x 257 for the picture's v, written
// through libpng's full interface (the simplified one always writes gamma).
std::vector<std::uint8_t> Png16(const fiftool::Raster& r) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the file in pieces, which are appended to the vector. The lambda captures
  // nothing, as a C callback must, and reaches the vector through the pointer registered with it.
  // This has to be set before png_write_info, which already writes.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto* to = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        to->insert(to->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, r.width, r.height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Three samples of two bytes for each pixel.
  std::vector<std::uint8_t> row(6 * std::size_t{r.width});
  for (std::uint32_t y = r.height; y-- > 0;) {
    for (std::uint32_t x = 0; x < r.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // Big-endian samples, red first; the raster holds blue first.
        const std::uint8_t v = r.Row(y)[3 * x + 2 - c];
        // Two equal bytes make v x 257: 200 becomes 0xC8C8, which is 51400. That is the same
        // fraction of the 16-bit range as 200 is of the 8-bit one, so scaling down gives v back
        // exactly.
        row[6 * x + 2 * c] = row[6 * x + 2 * c + 1] = v;
      }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Works on a copy, so the caller's picture is unchanged. Blue and red take the value of green, the
// channel PngOf uses for its grey samples, so a picture from here and one from PngOf hold the same
// greys.
fiftool::Raster Grey(fiftool::Raster r) {
  for (std::size_t k = 0; k < r.bgr.size(); k += 3) r.bgr[k] = r.bgr[k + 2] = r.bgr[k + 1];
  return r;
}

bool HaveProgram(const char* name) {
  // The shell's command -v exits with 0 only if it finds the program; tests that depend on an
  // outside program skip themselves when it is missing.
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test fresh pictures in a folder. one.png and two.bmp hold the same pixels, so coding
// either with the same settings must give the same file. one.fif and one.dec.png are made by the
// program itself and serve as references: comparing with them shows that different ways of asking
// agree, not that the coding is right.
class Cli : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    const fiftool::Raster picture = Picture();
    WriteBytes(dir_ / "one.png", Png(picture));
    WriteBytes(dir_ / "two.bmp", fiftool::EncodeBmp(fiftool::ViewOf(picture)));
    // The eight signature bytes are correct, so the file is taken for a PNG, but the three after
    // them are too few even for a chunk's length field.
    WriteBytes(dir_ / "bad.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
    // Four bytes that no coding would produce, so that any write to this file shows.
    WriteBytes(dir_ / "keep.fif", {'k', 'e', 'e', 'p'});
    // A fatal failure here keeps the test body from running without its reference files.
    ASSERT_EQ(Run("encode one.png one.fif").exit, 0);
    ASSERT_EQ(Run("decode one.fif one.dec.png").exit, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `words` as a shell would take them, run in the fixture's folder.
  Result Run(const std::string& words, const std::string& input = "") {
    // The words reach the shell unquoted, so a row must itself quote what the shell would expand,
    // as it does for '[16,4,0.001,1]'. The redirection belongs to the program and is opened after
    // the cd. With no input given, /dev/null makes a read of standard input end at once instead of
    // waiting.
    const std::string command = "cd " + Quote(dir_.string()) + " && " + Quote(FIFTOOL_PATH) + " " +
                                words + " <" + (input.empty() ? "/dev/null" : Quote(input));
    return testing::RunCaptured(command, dir_ / ".stdout", dir_ / ".stderr");
  }
  std::string Text(const std::string& name) const { return testing::ReadText(dir_ / name); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir_ / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
  // Every entry of a folder: no temporary file may be left behind.
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / folder))
      names.push_back(e.path().filename().string());
    // A folder is listed in no particular order, so the names are sorted to be compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// One command line and what must follow from it. Rows are plain data, so a new case needs no code;
// file names are relative to the fixture's folder.
struct Row {
  const char* args;
  const char* input;  // file for standard input, "" for none
  int exit;
  const char* out;  // a line that standard output holds, "" for none at all
  const char* err;  // a line (or its start) that standard error holds, "" for none at all
  std::vector<const char*> present;
  std::vector<const char*> absent;
  // Left empty, nothing is compared. When present names several files, only the first is compared.
  const char* sameAs = "";  // a file whose bytes standard output (or the first present) has
};

// Judges one finished run against its row. Exists and Bytes are protected in Cli, out of reach of
// a free function, so the test body, which belongs to a class derived from Cli, passes them in as
// lambdas. Every check is an EXPECT, so one run shows all that is wrong with a row and the rows
// after it still run.
void Check(Cli& cli, const Row& row, const Result& r,
           const std::function<bool(const char*)>& exists,
           const std::function<std::vector<std::uint8_t>(const std::string&)>& bytes) {
  // Adds the row's arguments to each failure message, since all rows fail at the same source
  // lines.
  SCOPED_TRACE(row.args);
  EXPECT_EQ(r.exit, row.exit) << r.err;
  auto holds = [](const std::string& text, const char* line) {
    return text.find(line) != std::string::npos;
  };
  // When sameAs is set, an empty out asks nothing of standard output, because its bytes may be the
  // very ones to be compared below.
  if (*row.out == '\0' && *row.sameAs == '\0') {
    EXPECT_EQ(r.out.size(), 0u) << "stdout";
  }
  if (*row.out != '\0') {
    EXPECT_TRUE(holds(r.out, row.out)) << r.out;
  }
  if (*row.err == '\0') {
    EXPECT_EQ(r.err, "");
  } else {
    // Any part of the text may match, so "a.fif: " finds the result line without fixing the
    // figures after it.
    EXPECT_TRUE(holds(r.err, row.err)) << r.err;
  }
  for (const char* f : row.present) EXPECT_TRUE(exists(f)) << f;
  for (const char* f : row.absent) EXPECT_FALSE(exists(f)) << f;
  if (*row.sameAs != '\0') {
    // A row that names no file compares standard output itself, which is how the rows that write
    // to "-" are checked.
    const std::vector<std::uint8_t> got =
        row.present.empty() ? std::vector<std::uint8_t>(r.out.begin(), r.out.end())
                            : bytes(row.present[0]);
    EXPECT_EQ(got, bytes(row.sameAs)) << "bytes of " << row.sameAs;
  }
  (void)cli;
}

// Runs the table in order in one folder. The picture is 37 x 29 and the default range 16 keeps
// whole multiples of it, 2 x 16 across and 1 x 16 down, which is why the decoded files are
// reported as 32x16.
TEST_F(Cli, EveryOptionFormAndRefusal) {
  // The order of the rows matters. Some compare with a file made by an earlier row: h.fif with
  // g.fif, out.img with w.ppm. Several refusals share an output name and demand that it is absent,
  // so no row before them may create it: k.png is written by the --force row only after the last
  // row that wants it missing.
  const Row rows[] = {
      // Option forms: --name=value, --name value, short, bundled, attached, "--".
      {"encode one.png a.fif", "", 0, "", "a.fif: ", {"a.fif"}, {}, "one.fif"},
      {"encode one.png -o b.fif --threads=2", "", 0, "", "b.fif: ", {"b.fif"}, {}, "one.fif"},
      {"encode -j 2 --output c.fif one.png", "", 0, "", "c.fif: ", {"c.fif"}, {}, "one.fif"},
      {"encode -qj2 one.png -od.fif", "", 0, "", "", {"d.fif"}, {}, "one.fif"},
      {"encode --quiet --output=e.fif -- one.png", "", 0, "", "", {"e.fif"}, {}, "one.fif"},
      {"encode two.bmp f.fif '[16,4,0.001,1]'", "", 0, "", "f.fif: ", {"f.fif"}, {}, "one.fif"},
      {"encode two.bmp g.fif -p '[8,4,0.001,1]'", "", 0, "", "(R 8, S 4)", {"g.fif"}, {}},
      {"encode two.bmp h.fif --range 8", "", 0, "", "(R 8, S 4)", {"h.fif"}, {}, "g.fif"},
      {"decode one.fif x.png", "", 0, "", "x.png: 32x16 png", {"x.png"}, {}, "one.dec.png"},
      {"decode --passes=10 one.fif -o y.png", "", 0, "", "y.png: ", {"y.png"}, {}, "one.dec.png"},
      {"decode -n0 one.fif z.bmp", "", 0, "", "z.bmp: 32x16 bmp", {"z.bmp"}, {}},
      {"decode one.fif w.ppm -q", "", 0, "", "", {"w.ppm"}, {}},
      {"decode one.fif out.img --format ppm -f",
       "",
       0,
       "",
       "out.img: 32x16 ppm",
       {"out.img"},
       {},
       "w.ppm"},
      // Standard input and output.
      {"encode - -", "one.png", 0, "", "-: ", {}, {}, "one.fif"},
      {"encode -q - -o i.fif", "one.png", 0, "", "", {"i.fif"}, {}, "one.fif"},
      {"decode - - --format png", "one.fif", 0, "", "-: 32x16 png", {}, {}, "one.dec.png"},
      {"decode - -q j.png", "one.fif", 0, "", "", {"j.png"}, {}, "one.dec.png"},
      {"decode one.fif -", "", 1, "", "decode: give --format to write standard output", {}, {}},
      {"info -", "one.fif", 0, "size          32 x 16", "", {}, {}},
      {"compare - one.dec.png", "one.dec.png", 0, "PSNR inf dB (identical)", "", {}, {}},
      // Help and version.
      {"--version", "", 0, "file format version 1", "", {}, {}},
      {"encode --version", "", 0, "fiftool ", "", {}, {}},
      {"decode --help", "", 0, "-n, --passes N", "", {}, {}},
      {"decode -h",
       "",
       0,
       "decoding passes (0 gives the white start picture) (default 10)",
       "",
       {},
       {}},
      {"encode --help", "", 0, "-j, --threads N", "", {}, {}},
      // Unknown options and bad values: one line naming the option and what was expected.
      {"encode one.png k.fif --fast",
       "",
       1,
       "",
       "fiftool encode: unknown option '--fast'",
       {},
       {"k.fif"}},
      {"encode -x one.png k.fif", "", 1, "", "fiftool encode: unknown option '-x'", {}, {"k.fif"}},
      {"encode one.png k.fif --threads", "", 1, "", "--threads expects a value (N)", {}, {"k.fif"}},
      {"encode one.png k.fif -j0",
       "",
       1,
       "",
       "--threads expects a whole number from 1 to 1024, not '0'",
       {},
       {"k.fif"}},
      {"encode one.png k.fif --range=12",
       "",
       1,
       "",
       "--range expects a power of two from 1 to 128, not '12'",
       {},
       {"k.fif"}},
      {"encode one.png k.fif --quiet=yes", "", 1, "", "--quiet takes no value", {}, {"k.fif"}},
      {"encode one.png k.fif --rd --lambda 5 --size 900",
       "",
       1,
       "",
       "give one of --lambda, --size, --bpp, --psnr",
       {},
       {"k.fif"}},
      {"encode one.png k.fif --size 900", "", 1, "", "need --rd", {}, {"k.fif"}},
      {"decode one.fif k.png --format gif",
       "",
       1,
       "",
       "--format expects one of bmp|png|ppm, not 'gif'",
       {},
       {"k.png"}},
      {"decode one.fif k.png --passes 3x",
       "",
       1,
       "",
       "--passes expects a whole number from 0 to 1000, not '3x'",
       {},
       {"k.png"}},
      {"frobnicate", "", 1, "", "fiftool: unknown command 'frobnicate'", {}, {}},
      // Refusals before any coding: output = input, wrong extension, unwritable output.
      {"encode one.png -o one.png --force",
       "",
       2,
       "",
       "one.png: the output is the input file",
       {},
       {},
       ""},
      {"decode one.fif one.fif --format png -f",
       "",
       2,
       "",
       "one.fif: the output is the input file",
       {},
       {}},
      {"encode one.png k.png",
       "",
       1,
       "",
       "k.png should end in .fif (--force writes it anyway)",
       {},
       {"k.png"}},
      {"encode -f one.png k.png", "", 0, "", "k.png: ", {"k.png"}, {}, "one.fif"},
      {"decode one.fif k.bmp --format png", "", 1, "", "k.bmp should end in .png", {}, {"k.bmp"}},
      {"decode one.fif k.jpg", "", 1, "", "k.jpg should end in .bmp, .png or .ppm", {}, {"k.jpg"}},
      // The output is tried before the input is read: its fault, not the input's.
      {"encode bad.png no/such/k.fif", "", 2, "", "fiftool: no/such/k.fif: cannot create", {}, {}},
      // A failed coding leaves an existing output as it was.
      {"encode bad.png keep.fif",
       "",
       2,
       "",
       "fiftool: bad.png: not a readable PNG file",
       {},
       {},
       ""},
      {"encode one.png one.fif -d sub",
       "",
       1,
       "",
       "would both be written to sub/one.fif",
       {},
       {"sub"}},
      {"encode one.png -d sub -o k.fif", "", 1, "", "give -o or -d, not both", {}, {"k.fif"}},
  };
  for (const Row& row : rows) {
    // A named input is made a full path; an empty one stays empty, and Run then uses /dev/null.
    const Result r = Run(row.args, *row.input != '\0' ? (dir_ / row.input).string() : "");
    Check(
        *this, row, r, [&](const char* f) { return Exists(f); },
        [&](const std::string& f) { return Bytes(f); });
  }
  // The row that codes bad.png had this file as its output, so its old content shows that the
  // failed run did not touch it.
  EXPECT_EQ(Text("keep.fif"), "keep");
}

TEST_F(Cli, OutputThroughALinkToTheInputIsRefused) {
  // The link's name ends in .fif, so the extension check, which would exit with 1, has nothing to
  // refuse. The exit code 2 must come from finding that the link leads to the input.
  fs::create_symlink(dir_ / "one.png", dir_ / "link.fif");
  const Result r = Run("encode one.png link.fif");
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "fiftool: link.fif: the output is the input file: nothing is written\n");
  // Encoding the same picture again gives the bytes that SetUp wrote, so equality shows that the
  // input was left alone.
  EXPECT_EQ(Bytes("one.png"), Png(Picture()));
}

TEST_F(Cli, PipeGivesTheFileOfThePath) {
  const std::string tool = Quote(FIFTOOL_PATH);
  // Here the decoder reads from a real pipe, which has no length and cannot be sought, unlike the
  // files redirected to standard input in the table. The cd holds for both programs, because the
  // pipe binds more tightly than &&.
  const std::string pipe = "cd " + Quote(dir_.string()) + " && " + tool +
                           " encode - - < one.png | " + tool +
                           " decode - - --format png > piped.png 2>/dev/null";
  // The shell reports only the status of the last program in the pipe, so trouble in the encoder
  // has to show in the decoder's status or in the picture compared below.
  ASSERT_EQ(std::system(pipe.c_str()), 0);
  EXPECT_EQ(Bytes("piped.png"), Bytes("one.dec.png"));
}

TEST_F(Cli, BatchWritesEveryGoodInputAndSaysWhichFailed) {
  // A third good input with the pixels of one.png, so that all three outputs can be compared with
  // one.fif.
  fs::copy_file(dir_ / "one.png", dir_ / "three.png");
  fs::create_directories(dir_ / "out");
  // Four inputs on three threads may finish in any order, and the second one cannot be read. The
  // good ones must still be written, and the messages must follow the order of the arguments.
  const Result r = Run("encode one.png bad.png two.bmp three.png -d out -j 3");
  // One failed input is enough for exit code 2, even though the other three succeed.
  EXPECT_EQ(r.exit, 2);
  // The whole folder is compared, so an output for bad.png or a leftover temporary file would fail
  // here too.
  EXPECT_EQ(Entries("out"), (std::vector<std::string>{"one.fif", "three.fif", "two.fif"}));
  for (const char* f : {"out/one.fif", "out/two.fif", "out/three.fif"})
    EXPECT_EQ(Bytes(f), Bytes("one.fif")) << f;
  // One line per file, in the order given; the crop notes between them.
  std::vector<std::string> lines;
  // The condition itself finds the end of each line, and the loop stops when no newline is left.
  // Every good input is 37 x 29 and so gets a crop note, which is dropped here to leave the result
  // and error lines.
  for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = r.err.substr(at, end - at);
    if (line.find(": note: ") == std::string::npos) lines.push_back(line);
  }
  // Fatal, because the four indexes below need that many lines.
  ASSERT_EQ(lines.size(), 4u) << r.err;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines[0].rfind("out/one.fif: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("fiftool: bad.png: not a readable PNG file", 0), 0u);
  EXPECT_EQ(lines[2].rfind("out/two.fif: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("out/three.fif: ", 0), 0u);

  const Result decoded = Run("decode out/one.fif out/two.fif -d dec --format bmp -q");
  EXPECT_EQ(decoded.exit, 2);  // dec does not exist: nothing can be written there
  fs::create_directories(dir_ / "dec");
  // The same command as before, so the folder's presence is the only thing that turns exit 2 into
  // 0.
  EXPECT_EQ(Run("decode out/one.fif out/two.fif -d dec --format bmp -q").exit, 0);
  EXPECT_EQ(Entries("dec"), (std::vector<std::string>{"one.bmp", "two.bmp"}));
}

TEST_F(Cli, CroppedPictureGetsANoteAndRdCropsLeast) {
  // With range 16, 37 - 32 leaves out 5 columns and 29 - 16 leaves out 13 rows. Range 8 would keep
  // 4 x 8 across and 3 x 8 down, the 32x24 of the hint.
  const Result plain = Run("encode one.png c.fif");
  EXPECT_NE(plain.err.find("fiftool: one.png: note: 37x29 is coded as 32x16: 5 columns at the "
                           "right and 13 rows at the top are left out (--range 8 codes 32x24)\n"),
            std::string::npos)
      << plain.err;
  // 100 x 70: range 16 and 8 keep 96 x 64, range 4 keeps 100 x 68.
  WriteBytes(dir_ / "wide.png", Png(Picture(100, 70)));
  // No range is given, so the coder chooses it. Only that choice is checked, not the quality
  // reached, so a single iteration will do.
  const Result rd = Run("encode wide.png r.fif --rd --iterations 1 --polish 0");
  EXPECT_EQ(rd.exit, 0) << rd.err;
  EXPECT_NE(rd.err.find("wide.png: note: 100x70 is coded as 100x68: 2 rows at the top are left "
                        "out (--range 2 codes 100x70)"),
            std::string::npos)
      << rd.err;
  // Range 4 keeps 100 x 68 = 6800 of the 7000 pixels, while 16 and 8 keep 96 x 64 = 6144.
  EXPECT_NE(rd.err.find(", R 4, "), std::string::npos) << rd.err;
  // A range given by the user must win over the choice that crops least.
  const Result given = Run("encode wide.png r16.fif --rd --range 16 --iterations 1 --polish 0");
  EXPECT_NE(given.err.find(", R 16, "), std::string::npos) << given.err;
}

TEST_F(Cli, ProgressBarOnlyOnATerminal) {
  // Off a terminal: the result line alone, no carriage return.
  const Result plain = Run("encode two.bmp p.fif --range 1");
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);
  EXPECT_EQ(plain.err.rfind("p.fif: ", 0), 0u) << plain.err;
  // The checks above need no terminal and have already run; only the rest of the test is skipped.
  if (!HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  // On one (script gives the program a terminal): the bar with the time taken, then the line.
  const std::string command = "cd " + Quote(dir_.string()) + " && script -qec " +
                              Quote(Quote(FIFTOOL_PATH) + " encode two.bmp t.fif --range 1") +
                              " /dev/null > tty.txt";
  // With -e, script returns the status of the command it ran, so 0 means that the coding succeeded
  // too. The command is quoted twice, once for this shell and once for the one that script starts.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string tty = Text("tty.txt");
  // The time is matched only as far as "0:0", because the digits after it depend on the machine.
  EXPECT_NE(tty.find("\r[##############################] 100.0%  0:0"), std::string::npos) << tty;
  EXPECT_NE(tty.find("t.fif: "), std::string::npos) << tty;
  // Drawing the bar must not change what is written.
  EXPECT_EQ(Bytes("t.fif"), Bytes("p.fif"));
}

// The same picture in several PNG sample layouts must reach the coder as the same colours. Files
// are compared in pairs: grey with its three-channel copy, and each alpha picture with its
// counterpart without alpha.
TEST_F(Cli, ColourPlanesOfAnyPng) {
  const fiftool::Raster picture = Picture();
  WriteBytes(dir_ / "grey.png", PngOf(picture, 1));
  WriteBytes(dir_ / "grey-alpha.png", PngOf(picture, 2));
  WriteBytes(dir_ / "rgba.png", PngOf(picture, 4));
  WriteBytes(dir_ / "grey-rgb.png", Png(Grey(picture)));
  WriteBytes(dir_ / "deep.png", Png16(picture));
  const Result deep = Run("compare deep.png one.png");
  // No difference at all is allowed, since each 16-bit sample stands for an exact 8-bit value.
  EXPECT_EQ(deep.out, "area 37x29\nPSNR inf dB (identical)\nmax difference 0\n") << deep.err;
  ASSERT_EQ(Run("encode -q grey-rgb.png grey-rgb.fif").exit, 0);
  const Result grey = Run("encode -q grey.png grey.fif");
  EXPECT_EQ(grey.exit, 0) << grey.err;
  // One grey channel must be coded just like three equal ones.
  EXPECT_EQ(Bytes("grey.fif"), Bytes("grey-rgb.fif"));
  for (const char* name : {"grey-alpha", "rgba"}) {
    // Run without -q, which silences notes as well: the quiet rows of the table crop their picture
    // and still expect an empty standard error.
    const Result r = Run(std::string("encode ") + name + ".png " + name + ".fif");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(
        r.err.find(std::string("fiftool: ") + name + ".png: note: the alpha channel is left out\n"),
        std::string::npos)
        << r.err;
  }
  EXPECT_EQ(Bytes("grey-alpha.fif"), Bytes("grey-rgb.fif"));
  // The colours of rgba.png are those of one.png, so equal files show that alpha was dropped and
  // not blended in.
  EXPECT_EQ(Bytes("rgba.fif"), Bytes("one.fif"));
}

// JPEG is lossy, so the source picture cannot be the reference. What djpeg makes of the same file
// is, and the two must agree in every pixel.
TEST_F(Cli, JpegGivesThePictureDjpegDecodes) {
  if (!HaveProgram("cjpeg") || !HaveProgram("djpeg"))
    GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
  WriteBytes(dir_ / "src.ppm", fiftool::EncodePpm(fiftool::ViewOf(Picture(64, 40))));
  const std::string in = "cd " + Quote(dir_.string()) + " && ";
  ASSERT_EQ(std::system((in + "cjpeg -quality 80 src.ppm > p.jpg && djpeg p.jpg > d.ppm").c_str()),
            0);
  // djpeg's picture as a PNG: the same pixels fiftool must take from the JPEG.
  const std::vector<std::uint8_t> ppm = Bytes("d.ppm");
  fiftool::Raster decoded;
  // ParsePnm returns nullptr on success, otherwise the fault, which the failure message then
  // shows.
  ASSERT_EQ(fiftool::ParsePnm(ppm.data(), ppm.size(), &decoded), nullptr);
  WriteBytes(dir_ / "d.png", Png(decoded));
  const Result jpeg = Run("encode -q p.jpg j.fif");
  ASSERT_EQ(jpeg.exit, 0) << jpeg.err;
  ASSERT_EQ(Run("encode -q d.png p.fif").exit, 0);
  // Equal pixels give equal files, but range 16 codes only 32 of the 40 rows, so this cannot show
  // a difference in the 8 left out.
  EXPECT_EQ(Bytes("j.fif"), Bytes("p.fif"));
  // Covers the whole 64 x 40 area, including the rows that coding crops.
  ASSERT_EQ(Run("compare p.jpg d.png").out,
            "area 64x40\nPSNR inf dB (identical)\nmax difference 0\n");
  // djpeg's PPM read from the file (made whole at once) as from memory (grown).
  ASSERT_EQ(Run("compare d.ppm d.png").out,
            "area 64x40\nPSNR inf dB (identical)\nmax difference 0\n");
  // And as the rate-distortion coder's input.
  ASSERT_EQ(Run("encode -q p.jpg jr.fif --rd --iterations 1 --polish 0").exit, 0);
  ASSERT_EQ(Run("encode -q d.png pr.fif --rd --iterations 1 --polish 0").exit, 0);
  EXPECT_EQ(Bytes("jr.fif"), Bytes("pr.fif"));
  // A damaged JPEG is refused in English.
  std::vector<std::uint8_t> cut = Bytes("p.jpg");
  // Twenty bytes keep the start marker and the 18-byte JFIF segment but no tables, frame or scan,
  // so the file still looks like a JPEG and fails while being decoded.
  cut.resize(20);
  WriteBytes(dir_ / "cut.jpg", cut);
  const Result damaged = Run("encode cut.jpg cut.fif");
  EXPECT_EQ(damaged.exit, 2);
  EXPECT_EQ(damaged.err.rfind("fiftool: cut.jpg: ", 0), 0u) << damaged.err;
  // A refused input must not leave an output behind.
  EXPECT_FALSE(Exists("cut.fif"));
}

TEST_F(Cli, BitmapRefusalsAreInEnglish) {
  std::vector<std::uint8_t> eight = Bytes("two.bmp");
  // Byte 28 is the low byte of the little-endian depth, which was 24 with a zero high byte. The
  // pixels stay as they were, because the depth alone is enough for a refusal.
  eight[28] = 8;  // 8 bits per pixel
  WriteBytes(dir_ / "eight.bmp", eight);
  // Shares the extension but not the "BM" signature, so the content has to decide.
  WriteBytes(dir_ / "text.bmp", {'h', 'e', 'l', 'l', 'o'});
  for (const char* name : {"eight.bmp", "text.bmp"}) {
    const Result r = Run(std::string("encode ") + name + " k.fif");
    EXPECT_EQ(r.exit, 2);
    // The loop variable is unsigned on purpose: where plain char is signed, a byte above 0x7F
    // would be negative and pass the test.
    for (unsigned char c : r.err) EXPECT_LT(c, 0x80) << r.err;  // no Cyrillic
    EXPECT_EQ(r.err.rfind(std::string("fiftool: ") + name + ": ", 0), 0u) << r.err;
  }
}

}  // namespace

}  // namespace fif
