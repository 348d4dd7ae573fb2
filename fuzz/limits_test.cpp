// Resource limits of the readers: a header that asks for more than the codec accepts
// is refused with a message before anything of that size is allocated.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "decoder/fif_file.h"
#include "encoder/bmp_loader.h"
#include "encoder/picture.h"
#include "format/format.h"
#include "fuzz/allocation_probe.h"
#include "platform/message.h"
#include "testing/run_program.h"
#include "testing/test_bitmap.h"

namespace fif {

namespace {

namespace fs = std::filesystem;

// One "caption|text" line per message, so comparing the whole string also catches a message shown
// twice.
std::string shown;
void Capture(const char* caption, const char* text) {
  shown += std::string(caption) + "|" + text + "\n";
}

// A bare 54-byte header: the pixel array is all missing.
std::vector<std::uint8_t> HeaderOnly(std::uint32_t width, std::uint32_t height) {
  // Starts from a valid bitmap so that the size fields are the only thing changed in the header.
  auto b = testing::Bitmap(1, 1, [](std::uint32_t, std::uint32_t) { return 0u; });
  b.resize(54);
  testing::Put32(b, 18, width);
  testing::Put32(b, 22, height);
  return b;
}

// Routes messages into `shown` for the length of one test and puts the previous handler back
// afterwards. A skip leaves SetUp before the handler is replaced, and the test body does not run.
struct Limits : ::testing::Test {
  void SetUp() override {
    if (!probe::Available()) GTEST_SKIP() << "no allocation probe for this C library";
    shown.clear();
    previous = platform::SetMessageHandler(Capture);
  }
  void TearDown() override { platform::SetMessageHandler(previous); }
  platform::MessageHandler previous = nullptr;
};

// The first case is 8192 x 8193 = 2^26 + 8192 samples. In the last one the product is 2^32 + 10,
// which 32-bit arithmetic would wrap to 10; a loader that fell for it would allocate very little,
// so there the return value is the check that matters, not the allocation size.
TEST_F(Limits, BitmapAboveTheCapIsRefusedBeforeAllocating) {
  struct Case {
    std::uint32_t width, height;
  } cases[] = {
      {8192, 8193},          // one row above 2^26 samples
      {32767, 2049},         // widest, just above
      {32767, 65535},        // largest the size fields allow
      {2, 0x80000000u | 5},  // only the low 16 bits would give 2 x 5
  };
  for (const Case& c : cases) {
    shown.clear();
    Picture picture;
    const std::string path = testing::WriteTemp("limit.bmp", HeaderOnly(c.width, c.height));
    std::size_t largest = 0;
    {
      // The probe lives only in this inner block, and its figure is copied out before it ends, so
      // the file written above and the checks below are not measured.
      probe::LargestAllocation probe;
      EXPECT_EQ(LoadBmp(path.c_str(), picture), 0) << c.width << "x" << c.height;
      largest = probe.Bytes();
    }
    EXPECT_EQ(shown, "Загрузка файла|Нарушен формат файла.\n");
    // The first case's pixels would take about 192 MiB, so 64 KiB leaves ample room for small
    // buffers and still exposes an early allocation.
    EXPECT_LT(largest, 64u * 1024) << c.width << "x" << c.height;
  }
}

// The counterpart of the refusals: without it, a probe that recorded nothing would let every "less
// than 64 KiB" check pass. A row of 1000 pixels takes 3000 bytes and needs no padding, hence
// 3,000,000 bytes. The message is the same as for a refusal, so only the return value 1 tells that
// the header was accepted.
TEST_F(Limits, ProbeSeesTheAllocationOfAnAcceptedBitmap) {
  Picture picture;
  const std::string path = testing::WriteTemp("accepted.bmp", HeaderOnly(1000, 1000));
  probe::LargestAllocation probe;
  ASSERT_EQ(LoadBmp(path.c_str(), picture), 1);
  EXPECT_GE(probe.Bytes(), 3000u * 1000);
  EXPECT_EQ(shown, "Загрузка файла|Нарушен формат файла.\n");  // the pixels are missing
}

// Checks the same cap through the whole program, in a process of its own. It needs no probe, so it
// is outside the fixture and is not skipped with it. The picture has 16384 x 4097 = 2^26 + 16384
// samples.
TEST(LimitsRun, QuarnelRefusesAPictureAboveTheCap) {
  const std::string dir = testing::TestDir() + "limits-run/";
  fs::create_directories(dir);
  const std::string in = testing::WriteTemp("huge.bmp", HeaderOnly(16384, 4097));
  const testing::RunResult run =
      testing::RunCaptured(testing::CommandLine(QUARNEL, {in, dir + "huge.fif", "[16,4,0.01,1]"}),
                           dir + "out", dir + "err");
  ASSERT_NE(run.exit, -1);  // it exited
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.out.size(), 0u);  // refused while loading
  EXPECT_EQ(run.err, "Загрузка файла: Нарушен формат файла.\n");
  EXPECT_FALSE(fs::exists(dir + "huge.fif"));
}

// A 17-byte header and `stream` bytes after it.
std::vector<std::uint8_t> Fif(std::uint16_t w, std::uint16_t h, std::uint16_t r, std::uint32_t n,
                              std::size_t stream) {
  // Multi-byte fields are stored low byte first. Of `r` only the low byte is kept, enough for the
  // ranges up to 128 used here. `n` is independent of `stream`, so a header can announce more
  // bytes than follow it.
  std::vector<std::uint8_t> f = {0x7A,
                                 0x71,
                                 1,
                                 0,
                                 static_cast<std::uint8_t>(w),
                                 static_cast<std::uint8_t>(w >> 8),
                                 static_cast<std::uint8_t>(h),
                                 static_cast<std::uint8_t>(h >> 8),
                                 static_cast<std::uint8_t>(r),
                                 0,
                                 1,
                                 0,
                                 1};
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  // The bits alternate and a Flat record takes 10 of them, an even number, so each record starts
  // on the same phase and reads alike.
  f.resize(f.size() + stream, 0xAA);  // Flat records of value 0xAA..., where they fit
  return f;
}

// In the third case both sides are multiples of 8, so the block size is no ground for refusal. In
// the fourth, 64 x 64 blocks in three planes make 12288 blocks, while 64 stream bytes hold 512
// bits, less than one bit per block.
TEST_F(Limits, CompressedFileIsRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"N of 2^32 - 1, nothing after the header", Fif(64, 64, 16, 0xFFFFFFFFu, 0)},
      {"N of 1 GiB, 100 bytes present", Fif(64, 64, 16, 1u << 30, 100)},
      {"above 2^26 samples", Fif(8192, 8200, 8, 4000, 4000)},
      {"the largest picture, a stream far too short for its blocks", Fif(8192, 8192, 128, 64, 64)},
      {"32767 x 65535 header, R 1", Fif(32767, 65535, 1, 16, 16)},
  };
  for (const Case& c : cases) {
    DibImage* image = nullptr;
    DecodeStatus status;
    std::size_t largest = 0;
    {
      probe::LargestAllocation probe;
      status = DecodeBytes(c.file.data(), c.file.size(), DecodeOptions{}, &image);
      largest = probe.Bytes();
    }
    EXPECT_EQ(status, DecodeStatus::BadFormat) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
    EXPECT_LT(largest, 64u * 1024) << c.what;
  }
}

// The reader returns Ok even for a short or refused header; what it limits is how much it hands
// on. That is 17 bytes when the header is refused, and 17 + 60 = 77 when N is 60, whatever the
// file's length.
TEST_F(Limits, CompressedFileIsReadNoFurtherThanItsHeaderAllows) {
  // Sparse files: the hole costs no disk, and a reader that read it would allocate it.
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::uintmax_t size;  // the file's length, a hole after `file`
    std::size_t read;     // bytes the reader hands on
  } cases[] = {
      {"N of 2^32 - 1, nothing after the header", Fif(64, 64, 16, 0xFFFFFFFFu, 0), 17, 17},
      {"N of 2^32 - 1 in a 2 GiB file", Fif(64, 64, 16, 0xFFFFFFFFu, 0), 2 * kGiB, 17},
      {"a refused header (W not a multiple of R) before 4 GiB", Fif(65, 64, 16, 0xFFFFFFFFu, 0),
       4 * kGiB + 100, 17},
      {"a header cut short", Fif(64, 64, 16, 0, 0), 9, 9},
      {"N of 60 and 1 GiB after the stream", Fif(512, 512, 128, 60, 60), kGiB, 77},
  };
  for (const Case& c : cases) {
    auto bytes = c.file;
    // Cuts the 17 header bytes to 9 for the short case; the longer files get their length from
    // resize_file below.
    bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(c.size)));
    const std::string path = testing::WriteTemp("sparse.fif", bytes);
    fs::resize_file(path, c.size);
    PodArray<std::uint8_t> read;
    std::size_t largest = 0;
    {
      probe::LargestAllocation probe;
      EXPECT_EQ(fif::ReadFifFile(path.c_str(), &read), fif::ReadResult::Ok) << c.what;
      largest = probe.Bytes();
    }
    EXPECT_EQ(read.size(), c.read) << c.what;
    EXPECT_LT(largest, 64u * 1024) << c.what;
    fs::remove(path);
  }
}

// Shows that the probe also sees the decoder's allocations, so the small figures in the refusal
// test mean something. All three planes take 3 x 16 x 10 = 480 bits, exactly the 60 bytes given,
// and one plane of samples alone is 512 x 512 bytes.
TEST_F(Limits, ProbeSeesTheAllocationsOfADecodedPicture) {
  // 512 x 512 in R = 128 Flat records: 16 records of 10 bits per plane, 60 bytes.
  const auto file = Fif(512, 512, 128, 60, 60);
  DibImage* image = nullptr;
  probe::LargestAllocation probe;
  ASSERT_EQ(DecodeBytes(file.data(), file.size(), DecodeOptions{}, &image), DecodeStatus::Ok);
  EXPECT_GE(probe.Bytes(), 512u * 512);
  ReleaseImage(image);
}

}  // namespace

}  // namespace fif
