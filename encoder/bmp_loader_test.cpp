/*
 * Checks LoadBmp against bitmaps built in memory and written to temporary files. Each test runs
 * with a message handler that collects what would be shown, so it can compare the exact caption
 * and text as well as the return value. Plain gives a small valid file, and the cases patch or
 * shorten it so that one rule at a time fails.
 */
#include "encoder/bmp_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "encoder/picture.h"
#include "platform/message.h"
#include "testing/test_bitmap.h"

namespace fif {

namespace {

using testing::Bitmap;
using testing::Put32;
using testing::WriteTemp;

std::string messages;
void Capture(const char* caption, const char* text) {
  messages += std::string(caption) + "|" + text + "\n";
}

struct LoaderTest : ::testing::Test {
  // The handler is global, so the previous one is kept here and put back in TearDown.
  void SetUp() override {
    messages.clear();
    previous = platform::SetMessageHandler(Capture);
  }
  void TearDown() override { platform::SetMessageHandler(previous); }
  platform::MessageHandler previous = nullptr;
};

// For the default 5 x 3 size the factor x + 7 * y + 1 differs for every pixel (1 to 19), so a
// swapped or shifted row changes the bytes.
std::vector<std::uint8_t> Plain(std::uint32_t w = 5, std::uint32_t h = 3) {
  return Bitmap(w, h, [](std::uint32_t x, std::uint32_t y) { return 0x010203u * (x + 7 * y + 1); });
}

TEST_F(LoaderTest, RefusalTable) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Overwrites `size` bytes at `at` with v in little-endian order and leaves the rest of the valid
  // file alone.
  auto withField = [](std::size_t at, std::uint32_t v, unsigned size) {
    auto b = Plain();
    for (unsigned i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  // The palette count occupies bytes 46 to 49, so a file of 49 bytes is one short; with 30 bytes
  // the bit count still reads and the compression field fails.
  auto truncated = [](std::size_t n) {
    auto b = Plain();
    b.resize(n);
    return b;
  };
  const Case cases[] = {
      {"empty", {}, "Это не BMP!!!"},
      {"one-byte", {'B'}, "Это не BMP!!!"},
      {"not-m", withField(1, 'X', 1), "Это не BMP!!!"},
      {"palette-8bit", withField(28, 8, 2), "Файл не являеться true color!!!"},
      {"rle", withField(30, 1, 4), "Обнаружкено RLE-сжатие. Файл не может быть загружен."},
      {"header-ends-early", truncated(49), "Нарушен формат файла."},
      {"header-ends-at-30", truncated(30), "Нарушен формат файла."},
      {"top-down", withField(22, static_cast<std::uint32_t>(-3), 4), "Нарушен формат файла."},
      {"height-65536", withField(22, 65536, 4), "Нарушен формат файла."},
      {"width-65536", withField(18, 65536 + 5, 4), "Нарушен формат файла."},
      {"width-32768", withField(18, 32768, 4), "Нарушен формат файла."},
      {"too-many-samples",
       [&] {
         // One row fewer, 32767 x 2048 = 67106816, would still be within the sample cap.
         auto b = withField(18, 32767, 4);
         Put32(b, 22, 2049);  // 32767 x 2049 is just above 2^26 samples
         return b;
       }(),
       "Нарушен формат файла."},
  };
  for (const Case& c : cases) {
    messages.clear();
    Picture p;
    EXPECT_EQ(LoadBmp(WriteTemp(c.name, c.bytes).c_str(), p), 0) << c.name;
    EXPECT_EQ(messages, std::string("Загрузка файла|") + c.message + "\n") << c.name;
    // Refusals return before the loader assigns the pixel pointer.
    EXPECT_EQ(p.pixels, nullptr) << c.name;
  }
  messages.clear();
  Picture p;
  EXPECT_EQ(LoadBmp((testing::TestDir() + "no-such-file.bmp").c_str(), p), 0);
  EXPECT_EQ(messages, "Загрузка файла|Не удалось открыть файл!\n");
}

TEST_F(LoaderTest, ReadsRowsAsStoredWithPadding) {
  for (std::uint32_t w : {1u, 2u, 3u, 4u, 5u}) {
    auto bytes = Plain(w, 3);
    Picture p;
    ASSERT_EQ(LoadBmp(WriteTemp("plain.bmp", bytes).c_str(), p), 1);
    EXPECT_EQ(p.bmpWidth, w);
    EXPECT_EQ(p.bmpHeight, 3);
    // 3 * w + w % 4 is a multiple of 4: width 5 has 15 bytes of pixels and 1 of padding.
    EXPECT_EQ(p.rowPadding, w % 4);
    EXPECT_EQ(p.pixelBytes, (3 * w + w % 4) * 3);
    EXPECT_EQ(std::vector<std::uint8_t>(p.pixels, p.pixels + p.pixelBytes),
              std::vector<std::uint8_t>(bytes.begin() + 54, bytes.end()));
  }
  EXPECT_EQ(messages, "");
}

TEST_F(LoaderTest, PixelOffsetGapAndPaletteCountAreHonoured) {
  auto bytes = Bitmap(
      5, 3, [](std::uint32_t x, std::uint32_t) { return x * 0x111111u; }, 13);
  for (std::size_t i = 54; i < 67; ++i) bytes[i] = 0xEE;  // junk between header and pixels
  // The start of the pixels comes from the offset field alone, 54 + 13 = 67; a palette count must
  // not move it.
  Put32(bytes, 46, 17);
  Picture p;
  ASSERT_EQ(LoadBmp(WriteTemp("gap.bmp", bytes).c_str(), p), 1);
  EXPECT_EQ(p.pixelBytes, 48u);
  EXPECT_EQ(std::vector<std::uint8_t>(p.pixels, p.pixels + 48),
            std::vector<std::uint8_t>(bytes.begin() + 67, bytes.end()));
}

TEST_F(LoaderTest, ShortPixelArrayIsReportedAndZeroFilled) {
  auto bytes = Plain(5, 3);
  // Of the 48 pixel bytes 28 remain, so indices 0 to 27 come from the file and 28 to 47 must be
  // zero.
  bytes.resize(bytes.size() - 20);
  Picture p;
  ASSERT_EQ(LoadBmp(WriteTemp("short.bmp", bytes).c_str(), p), 1);
  EXPECT_EQ(messages, "Загрузка файла|Нарушен формат файла.\n");
  EXPECT_EQ(p.pixelBytes, 48u);
  for (std::size_t i = 28; i < 48; ++i) EXPECT_EQ(p.pixels[i], 0) << i;
  EXPECT_EQ(p.pixels[27], bytes.back());
}

}  // namespace

}  // namespace fif
