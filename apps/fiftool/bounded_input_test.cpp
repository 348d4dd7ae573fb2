// Hostile inputs of every reader fiftool has, run through the real program: each row
// names the input, what must follow (exit code, the exact message or output) and the
// memory the run may take. Every run is held to a small address space (ulimit -v)
// where the build allows one (not under AddressSanitizer, whose shadow memory needs
// terabytes of it), and its peak resident size is measured in any build.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
// jpeglib.h needs the size types declared first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/fiftool/bmp_io.h"
#include "testing/run_program.h"
#include "testing/test_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIF_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FIF_UNDER_ASAN 1
#endif

namespace fif {
namespace {

namespace fs = std::filesystem;
using testing::Conformance;
using testing::Quote;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr long kAddressSpaceKb = 256 * 1024;
constexpr long kResidentKb = 96 * 1024;

struct Outcome {
  int exit = -1;
  std::string out, err;
  long peakKb = 0;  // largest resident size of the command
};

// Runs `script` with sh in a child of its own, so that the children's peak resident
// size belongs to this run alone.
Outcome Shell(const std::string& script, const fs::path& dir) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  std::string limited = script;
#ifndef FIF_UNDER_ASAN
  limited = "ulimit -v " + std::to_string(kAddressSpaceKb) + " && " + script;
#endif
  const std::string command =
      "sh -c " + Quote(limited) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int status = std::system(command.c_str());
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const long report[2] = {testing::ExitCode(status), usage.ru_maxrss};
    if (::write(fds[1], report, sizeof report) != sizeof report) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  long report[2] = {-1, 0};
  EXPECT_EQ(::read(fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  Outcome run;
  run.exit = static_cast<int>(report[0]);
  run.peakKb = report[1];
  run.out = testing::ReadText(out);
  run.err = testing::ReadText(err);
  return run;
}

// A square PNG of zeros, `side` pixels across, of grey or RGB samples of `depth` bits.
void WriteZeroPng(const fs::path& path, std::uint32_t side, int depth, int colour, int level) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) FAIL() << "libpng could not write the test picture";
  png_init_io(png, file);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, side, side, depth, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t samples = colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
  std::vector<png_byte> row((side * samples * static_cast<std::size_t>(depth) + 7) / 8, 0);
  for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A 16384 x 16384 1-bit grey PNG of zeros: some 32 KB that decode to 2^28 pixels.
void WriteBombPng(const fs::path& path) {
  WriteZeroPng(path, 16384, 1, PNG_COLOR_TYPE_GRAY, 9);
}

// A complete 16 x 16 RGB PNG whose header then claims 8192 x 8192: some 100 bytes
// that would decode to 201 MB.
void WriteLyingPng(const fs::path& path) {
  WriteZeroPng(path, 16, 8, PNG_COLOR_TYPE_RGB, Z_DEFAULT_COMPRESSION);
  if (::testing::Test::HasFatalFailure()) return;
  // IHDR's data is bytes 16 to 28, its CRC (over the type and data) bytes 29 to 32.
  std::vector<std::uint8_t> b = ReadBytes(path);
  b[18] = b[22] = 0x20;  // width and height 0x2000, big-endian
  b[19] = b[23] = 0;
  const uLong crc = crc32(0, b.data() + 12, 17);
  for (int i = 0; i < 4; ++i) b[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  WriteBytes(path, b);
}

// A 16 x 16 JPEG of a gradient whose frame header then claims 8192 x 8192: its scan
// ends long before the picture it announces.
void WriteLyingJpeg(const fs::path& path, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(48);
  for (JDIMENSION y = 0; y < 16; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>(i * 5 + y * 9);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> file(bytes, bytes + size);
  std::free(bytes);
  for (std::size_t i = 0; i + 8 < file.size(); ++i) {
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      file[i + 5] = file[i + 7] = 0x20;  // height and width 0x2000, big-endian
      file[i + 6] = file[i + 8] = 0;
      break;
    }
  }
  WriteBytes(path, file);
}

// A 17-byte header: W x H, R, step 1, stream length N.
std::vector<std::uint8_t> FifHeader(std::uint16_t w, std::uint16_t h, std::uint16_t r,
                                    std::uint32_t n) {
  std::vector<std::uint8_t> f = {0x7A, 0x71, 1, 0};
  for (std::uint16_t v : {w, h, r, std::uint16_t{1}}) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  f.push_back(1);
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return f;
}

std::vector<std::uint8_t> SmallBmp(std::uint32_t width, std::uint32_t height) {
  fiftool::Raster r;
  r.width = width;
  r.height = height;
  r.bgr.resize(std::size_t{3} * width * height);
  for (std::size_t i = 0; i < r.bgr.size(); ++i) r.bgr[i] = static_cast<std::uint8_t>(i * 37);
  return fiftool::EncodeBmp(fiftool::ViewOf(r));
}

class BoundedInput : public testing::FolderTest {
 protected:
  std::string P(const std::string& name) const { return Path(name); }
  // A copy of `bytes` made `size` bytes long by a hole: it takes no disk.
  std::string Sparse(const std::string& name, const std::vector<std::uint8_t>& bytes,
                     std::uintmax_t size) const {
    WriteBytes(dir_ / name, bytes);
    fs::resize_file(dir_ / name, size);
    return P(name);
  }
};

TEST_F(BoundedInput, EachReaderTakesOnlyWhatTheFormatAllows) {
  const std::string tool = Quote(FIFTOOL_PATH);
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  const auto small = SmallBmp(16, 16);
  WriteBytes(dir_ / "small.bmp", small);
  Sparse("sparse.bmp", small, kGiB);
  WriteBombPng(dir_ / "bomb.png");
  ASSERT_LT(fs::file_size(dir_ / "bomb.png"), 64u * 1024);
  WriteBytes(dir_ / "width0.bmp", SmallBmp(0, 16));
  // A PPM header of 8192 x 8192 and 4 bytes of samples: 20 bytes that claim 201 MB.
  const std::string ppm = "P6\n8192 8192\n255\n";
  WriteBytes(dir_ / "lying.ppm", std::vector<std::uint8_t>(ppm.begin(), ppm.end()));
  WriteBytes(dir_ / "lying.ppm", [&] {
    auto b = ReadBytes(dir_ / "lying.ppm");
    b.resize(20, 7);
    return b;
  }());
  WriteLyingJpeg(dir_ / "lying.jpg", false);
  WriteLyingPng(dir_ / "lying.png");
  ASSERT_LT(fs::file_size(dir_ / "lying.png"), 1024u);
  WriteLyingJpeg(dir_ / "lying-progressive.jpg", true);
  const std::string kase = Conformance("case01.fif").string();
  Sparse("sparse.fif", ReadBytes(kase), kGiB);
  // The same file with its N stretched to 64 MiB: zeros after its records, read whole.
  auto stretched = ReadBytes(kase);
  for (int i = 0; i < 4; ++i) stretched[13 + i] = static_cast<std::uint8_t>((64u << 20) >> (8 * i));
  Sparse("large.fif", stretched, 17 + (std::uintmax_t{64} << 20));
  WriteBytes(dir_ / "n-max.fif", FifHeader(64, 64, 16, 0xFFFFFFFFu));
  // A header the format refuses (W not a multiple of R), then 4 GiB and more of hole.
  Sparse("bad-header.fif", FifHeader(65, 64, 16, 0xFFFFFFFFu), 4 * kGiB + 64);
  // A valid header whose N reaches past the end of a 2 GiB file.
  Sparse("short.fif", FifHeader(64, 64, 16, 0xFFFFFFFFu), 2 * kGiB);
  ASSERT_EQ(Shell(tool + " decode " + Quote(kase) + " " + Quote(P("case01.bmp")), dir_).exit, 0);
  ASSERT_EQ(Shell(tool + " decode " + Quote(kase) + " " + Quote(P("case01.png")), dir_).exit, 0);
  Sparse("sparse.png", ReadBytes(dir_ / "case01.png"), kGiB);
  const Outcome same =
      Shell(tool + " compare " + Quote(P("case01.png")) + " " + Quote(P("case01.bmp")), dir_);
  ASSERT_EQ(same.exit, 0);
  ASSERT_EQ(Shell(tool + " encode " + Quote(P("small.bmp")) + " " + Quote(P("small.fif")) +
                      " [4,4,0.01,1] --quiet",
                  dir_)
                .exit,
            0);

  const std::string identical = "area 16x16\nPSNR inf dB (identical)\nmax difference 0\n";
  const std::string beyond = "stream length beyond the end of the file";
  // libjpeg's own words follow: premature end of the data segment, or of the file.
  const std::string cutJpeg = "JPEG data damaged (...";
  // A real pipe (a redirection from a file would be a regular file to the reader).
  auto piped = [&](const std::string& name) {
    return "cat " + Quote(P(name)) + " | " + tool + " ";
  };
  const std::string rdTooLarge =
      "too large for the rate-distortion coder: at most 32767 x 65535 and ";
  struct Row {
    const char* what;
    std::string command;
    int exit;
    std::string out;  // the whole standard output
    std::string err;  // the whole standard error; a prefix where it ends in "..."
  } rows[] = {
      {"endless zeros as two pictures", "compare /dev/zero /dev/zero", 2, "",
       "fiftool: /dev/zero: not a BMP, PNG, JPEG or PPM picture\n"},
      {"endless zeros as a .fif", "info /dev/zero", 2, "",
       "fiftool: /dev/zero: not a fif file (no \"zq\" magic)\n"},
      {"a 16 x 16 bitmap with a 1 GiB hole after it",
       "compare " + P("sparse.bmp") + " " + P("small.bmp"), 0, identical, ""},
      {"the same bitmap coded",
       "encode " + P("sparse.bmp") + " " + P("out.fif") + " [4,4,0.01,1] --quiet", 0, "", ""},
      {"the same bitmap by the rate-distortion coder",
       "encode " + P("sparse.bmp") + " " + P("rd.fif") + " --rd --quiet", 0, "", ""},
      {"a PNG with a 1 GiB hole after it", "compare " + P("sparse.png") + " " + P("case01.bmp"), 0,
       same.out, ""},
      {"a bitmap from a pipe", "compare /dev/stdin " + P("small.bmp") + " <" + P("small.bmp"), 0,
       identical, ""},
      {"a PNG of 2^28 pixels in 32 KB, compared", "compare " + P("bomb.png") + " " + P("small.bmp"),
       2, "", "fiftool: " + P("bomb.png") + ": picture too large\n"},
      {"the same PNG from a pipe", "compare /dev/stdin " + P("small.bmp") + " <" + P("bomb.png"), 2,
       "", "fiftool: /dev/stdin: picture too large\n"},
      {"the same PNG coded", "encode " + P("bomb.png") + " " + P("bomb.fif"), 2, "",
       "fiftool: " + P("bomb.png") +
           ": too large: at most 32767 pixels across, 65535 down and 2^26 in all\n"},
      {"the same PNG by the rate-distortion coder",
       "encode " + P("bomb.png") + " " + P("bomb.fif") + " --rd", 2, "",
       "fiftool: " + P("bomb.png") + ": " + rdTooLarge + "..."},
      {"a bitmap of width 0", "compare " + P("width0.bmp") + " " + P("width0.bmp"), 2, "",
       "fiftool: " + P("width0.bmp") + ": empty picture\n"},
      {"N = 2^32 - 1 after a bare header", "info " + P("n-max.fif"), 2, "",
       "fiftool: " + P("n-max.fif") + ": " + beyond + "\n"},
      {"the same header from a pipe", "decode /dev/stdin " + P("x.bmp") + " <" + P("n-max.fif"), 2,
       "", "fiftool: /dev/stdin: " + beyond + "\n"},
      {"N = 2^32 - 1 in a 2 GiB file", "info " + P("short.fif"), 2, "",
       "fiftool: " + P("short.fif") + ": " + beyond + "\n"},
      {"a refused header before 4 GiB of hole", "decode " + P("bad-header.fif") + " " + P("x.bmp"),
       2, "",
       "fiftool: " + P("bad-header.fif") +
           ": header values outside the format's limits (range size, width, height or domain "
           "step)\n"},
      {"a 20-byte PPM claiming 8192 x 8192", "compare " + P("lying.ppm") + " " + P("small.bmp"), 2,
       "", "fiftool: " + P("lying.ppm") + ": PPM pixel data cut short\n"},
      {"the same PPM from a pipe", piped("lying.ppm") + "compare /dev/stdin " + P("small.bmp"), 2,
       "", "fiftool: /dev/stdin: PPM pixel data cut short\n"},
      {"a PNG of some 100 bytes claiming 8192 x 8192",
       "compare " + P("lying.png") + " " + P("small.bmp"), 2, "",
       "fiftool: " + P("lying.png") +
           ": PNG data damaged (the file is too short for a 8192x8192 picture)\n"},
      {"a 16 x 16 JPEG claiming 8192 x 8192", "encode " + P("lying.jpg") + " " + P("lying.fif"), 2,
       "", "fiftool: " + P("lying.jpg") + ": " + cutJpeg},
      {"the same JPEG from a pipe", piped("lying.jpg") + "compare /dev/stdin " + P("small.bmp"), 2,
       "", "fiftool: /dev/stdin: " + cutJpeg},
      {"the same as a progressive JPEG",
       "compare " + P("lying-progressive.jpg") + " " + P("small.bmp"), 2, "",
       "fiftool: " + P("lying-progressive.jpg") + ": " + cutJpeg},
      {"a valid file whose stream is 64 MiB, held once",
       "decode -q " + P("large.fif") + " " + P("large.bmp"), 0, "", ""},
      {"a valid file with a 1 GiB hole after its stream",
       "decode -q " + P("sparse.fif") + " " + P("sparse.bmp.out.bmp"), 0, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool fed = row.command.rfind("cat ", 0) == 0;
    const Outcome run = Shell(fed ? row.command : tool + " " + row.command, dir_);
    EXPECT_EQ(run.exit, row.exit);
    EXPECT_EQ(run.out, row.out);
    const std::string& err = row.err;
    if (err.size() > 3 && err.compare(err.size() - 3, 3, "...") == 0)
      EXPECT_EQ(run.err.substr(0, err.size() - 3), err.substr(0, err.size() - 3));
    else
      EXPECT_EQ(run.err, err);
    EXPECT_LT(run.peakKb, kResidentKb);
  }
  EXPECT_EQ(ReadBytes(dir_ / "out.fif"), ReadBytes(dir_ / "small.fif"));
  EXPECT_EQ(ReadBytes(dir_ / "sparse.bmp.out.bmp"), ReadBytes(dir_ / "case01.bmp"));
  EXPECT_EQ(ReadBytes(dir_ / "large.bmp"), ReadBytes(dir_ / "case01.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "bomb.fif"));
  EXPECT_FALSE(fs::exists(dir_ / "lying.fif"));
  EXPECT_FALSE(fs::exists(dir_ / "x.bmp"));
}

TEST_F(BoundedInput, AnOutputThatIsTheInputIsRefusedBeforeAnyWork) {
  const std::string tool = Quote(FIFTOOL_PATH);
  WriteBytes(dir_ / "a.bmp", SmallBmp(16, 16));
  // A .fif named as the picture it decodes to: "decode x.bmp x.bmp".
  fs::copy_file(Conformance("case01.fif"), dir_ / "x.bmp");
  fs::create_hard_link(dir_ / "a.bmp", dir_ / "hard.bmp");
  fs::create_symlink("x.bmp", dir_ / "link.bmp");
  const auto bmp = ReadBytes(dir_ / "a.bmp");
  const auto fif = ReadBytes(dir_ / "x.bmp");
  const std::string fault = ": the output is the input file: nothing is written\n";
  struct Row {
    std::string command, output;
  } rows[] = {
      {"decode " + P("x.bmp") + " " + P("x.bmp"), P("x.bmp")},
      {"decode " + P("x.bmp") + " " + P("link.bmp"), P("link.bmp")},
      {"encode " + P("a.bmp") + " " + P("a.bmp"), P("a.bmp")},
      {"encode " + P("a.bmp") + " " + P("hard.bmp") + " --quiet", P("hard.bmp")},
      {"encode " + P("a.bmp") + " " + P("a.bmp") + " --rd", P("a.bmp")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const Outcome run = Shell(tool + " " + row.command, dir_);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, "fiftool: " + row.output + fault);
    EXPECT_EQ(ReadBytes(dir_ / "a.bmp"), bmp);
    EXPECT_EQ(ReadBytes(dir_ / "x.bmp"), fif);
  }
}

}  // namespace
}  // namespace fif
