// Resource limits of the readers: a header that asks for more than the codec accepts
// is refused with a message before anything of that size is allocated.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bits/format.h"
#include "encoder/bmp_loader.h"
#include "encoder/picture.h"
#include "encoder/test_bitmap.h"
#include "fuzz/allocation_probe.h"
#include "platform/message.h"

namespace {

namespace fs = std::filesystem;

std::string shown;
void Capture(const char* caption, const char* text) { shown += std::string(caption) + "|" + text + "\n"; }

// A bare 54-byte header: the pixel array is all missing.
std::vector<std::uint8_t> HeaderOnly(std::uint32_t width, std::uint32_t height) {
  auto b = testing_bmp::Bitmap(1, 1, [](std::uint32_t, std::uint32_t) { return 0u; });
  b.resize(54);
  testing_bmp::Put32(b, 18, width);
  testing_bmp::Put32(b, 22, height);
  return b;
}

struct Limits : ::testing::Test {
  void SetUp() override {
    if (!probe::Available()) GTEST_SKIP() << "no allocation probe for this C library";
    shown.clear();
    previous = platform::SetMessageHandler(Capture);
  }
  void TearDown() override { platform::SetMessageHandler(previous); }
  platform::MessageHandler previous = nullptr;
};

TEST_F(Limits, BitmapAboveTheCapIsRefusedBeforeAllocating) {
  struct Case {
    std::uint32_t width, height;
  } cases[] = {
      {8192, 8193},    // one row above 2^26 samples
      {32767, 2049},   // widest, just above
      {32767, 65535},  // largest the size fields allow
      {2, 0x80000000u | 5},  // only the low 16 bits would give 2 x 5
  };
  for (const Case& c : cases) {
    shown.clear();
    Picture picture;
    const std::string path = testing_bmp::WriteTemp("limit.bmp", HeaderOnly(c.width, c.height));
    std::size_t largest = 0;
    {
      probe::LargestAllocation probe;
      EXPECT_EQ(LoadBmp(path.c_str(), picture), 0) << c.width << "x" << c.height;
      largest = probe.Bytes();
    }
    EXPECT_EQ(shown, "Загрузка файла|Нарушен формат файла.\n");
    EXPECT_LT(largest, 64u * 1024) << c.width << "x" << c.height;
  }
}

TEST_F(Limits, ProbeSeesTheAllocationOfAnAcceptedBitmap) {
  Picture picture;
  const std::string path = testing_bmp::WriteTemp("accepted.bmp", HeaderOnly(1000, 1000));
  probe::LargestAllocation probe;
  ASSERT_EQ(LoadBmp(path.c_str(), picture), 1);
  EXPECT_GE(probe.Bytes(), 3000u * 1000);
  EXPECT_EQ(shown, "Загрузка файла|Нарушен формат файла.\n");  // the pixels are missing
}

TEST(LimitsRun, QuarnelRefusesAPictureAboveTheCap) {
  const std::string dir = testing_bmp::TestDir() + "limits-run/";
  fs::create_directories(dir);
  const std::string in = testing_bmp::WriteTemp("huge.bmp", HeaderOnly(16384, 4097));
  const std::string cmd = std::string("'") + QUARNEL + "' '" + in + "' '" + dir + "huge.fif' '[16,4,0.01,1]' >'" +
                          dir + "out' 2>'" + dir + "err'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(testing_bmp::ReadAll(dir + "out").size(), 0u);  // refused while loading
  const auto err = testing_bmp::ReadAll(dir + "err");
  EXPECT_EQ(std::string(err.begin(), err.end()), "Загрузка файла: Нарушен формат файла.\n");
  EXPECT_FALSE(fs::exists(dir + "huge.fif"));
}

}  // namespace
