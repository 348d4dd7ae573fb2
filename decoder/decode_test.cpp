#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "format/format.h"
#include "platform/message.h"
#include "testing/decoded.h"
#include "testing/peak_resident.h"
#include "testing/stream_builder.h"

namespace fif {

namespace {

using fif::testing::Decoded;
using fif::testing::DecodeWith;
using fif::testing::StreamBuilder;

constexpr DecodeMethod kMethods[] = {DecodeMethod::RecordList, DecodeMethod::Reparse};

// 4 x 4, R 2, step 1, red 255, green 128, blue 0, Flat records only.
const std::vector<std::uint8_t> kCompleteFile = {
    0x7A, 0x71, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01,
    0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0xEF, 0xBF, 0xFE, 0xFB, 0xA0,
    0xFF, 0x0A, 0x28, 0x80, 0x02, 0x20, 0x80, 0x02, 0x08, 0x00, 0x00};

// Sample (x, y) of plane p (0 red, 1 green, 2 blue) in a decoded bitmap.
std::uint8_t Sample(const Decoded& d, int p, unsigned x, unsigned y) {
  const std::size_t stride = 3u * d.width + d.rowFill;
  return d.pixels[stride * y + 3 * x + static_cast<unsigned>(2 - p)];
}

TEST(Decode, CompleteFileGivesOneColourAndNoRowFill) {
  for (DecodeMethod method : kMethods) {
    const Decoded d = DecodeWith(kCompleteFile, method);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.rowFill, 0);
    ASSERT_EQ(d.pixels.size(), 48u);
    for (std::size_t i = 0; i < d.pixels.size(); i += 3) {
      EXPECT_EQ(d.pixels[i], 0x00);
      EXPECT_EQ(d.pixels[i + 1], 0x80);
      EXPECT_EQ(d.pixels[i + 2], 0xFF);
    }
  }
}

// Flat and raw Split records hold their samples on every pass, whatever the count.
TEST(Decode, FlatAndRawSplitRecordsDecodeToTheCodedSamples) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> planes[3];

  StreamBuilder raw(6, 4, 2, 1);
  for (auto& plane : planes) plane.assign(24, 0);
  for (auto& plane : planes) {
    for (unsigned x = 0; x < 6; x += 2) {
      for (unsigned y = 0; y < 4; y += 2) {
        std::uint8_t s[4];
        for (auto& v : s) v = static_cast<std::uint8_t>(byte(rng));
        raw.Raw(s[0], s[1], s[2], s[3]);
        plane[y * 6 + x] = s[0];
        plane[(y + 1) * 6 + x] = s[1];
        plane[y * 6 + x + 1] = s[2];
        plane[(y + 1) * 6 + x + 1] = s[3];
      }
    }
  }
  StreamBuilder flat(8, 8, 4, 1);
  std::uint8_t values[3][4];
  for (auto& plane : values)
    for (auto& v : plane) flat.Flat(v = static_cast<std::uint8_t>(byte(rng)));

  for (DecodeMethod method : kMethods) {
    for (unsigned passes : {1u, 2u, 3u, 10u}) {
      const Decoded r = DecodeWith(raw.File(), method, passes);
      ASSERT_EQ(r.status, DecodeStatus::Ok);
      for (int p = 0; p < 3; ++p)
        for (unsigned y = 0; y < 4; ++y)
          for (unsigned x = 0; x < 6; ++x) EXPECT_EQ(Sample(r, p, x, y), planes[p][y * 6 + x]);

      const Decoded f = DecodeWith(flat.File(), method, passes);
      ASSERT_EQ(f.status, DecodeStatus::Ok);
      for (int p = 0; p < 3; ++p)
        for (unsigned y = 0; y < 8; ++y)
          for (unsigned x = 0; x < 8; ++x)
            EXPECT_EQ(Sample(f, p, x, y), values[p][(x / 4) * 2 + y / 4]) << x << "," << y;
    }
  }
}

// One pass from white: every Match sample is clamp(trunc(255 x q x step + offset)).
TEST(Decode, MatchScaleAndOffsetFromWhite) {
  struct Case {
    unsigned q, sign, magnitude;
    std::uint8_t expected;
  } cases[] = {
      {0, 0, 77, 77},   {41, 0, 0, 249},   // 255 x 0.97829 = 249.46
      {41, 1, 10, 239}, {127, 1, 0, 255},  // sign 1 with magnitude 0 is zero
      {0, 1, 5, 0},     {1, 0, 255, 255},
  };
  for (const Case& c : cases) {
    StreamBuilder b(12, 8, 4, 1);  // 5 x 1 domain positions
    for (int record = 0; record < 18; ++record) b.Match(4, 0, record % 8, c.q, c.sign, c.magnitude);
    for (DecodeMethod method : kMethods) {
      const Decoded d = DecodeWith(b.File(), method, 1);
      ASSERT_EQ(d.status, DecodeStatus::Ok);
      for (std::size_t i = 0; i < d.pixels.size(); ++i) ASSERT_EQ(d.pixels[i], c.expected) << c.q;
    }
  }
}

TEST(Decode, RowFillFollowsTheWidth) {
  for (std::uint16_t width = 4; width <= 7; ++width) {
    StreamBuilder b(width, 2, 1, 1);
    for (int p = 0; p < 3; ++p)
      for (unsigned x = 0; x < width; ++x)
        for (unsigned y = 0; y < 2; ++y) b.Flat(static_cast<std::uint8_t>(p * 100 + y * 10 + x));
    for (DecodeMethod method : kMethods) {
      const Decoded d = DecodeWith(b.File(), method);
      ASSERT_EQ(d.status, DecodeStatus::Ok);
      EXPECT_EQ(d.rowFill, width - 4);
      const std::size_t stride = 3u * width + d.rowFill;
      ASSERT_EQ(d.pixels.size(), 2 * stride);
      EXPECT_EQ(stride % 4, 0u);
      for (unsigned y = 0; y < 2; ++y) {
        for (unsigned x = 0; x < width; ++x) {
          const std::uint8_t* px = &d.pixels[stride * y + 3 * x];
          EXPECT_EQ(px[0], 200 + y * 10 + x);  // blue first
          EXPECT_EQ(px[1], 100 + y * 10 + x);
          EXPECT_EQ(px[2], y * 10 + x);
        }
        for (std::size_t f = 3u * width; f < stride; ++f) EXPECT_EQ(d.pixels[stride * y + f], 0);
      }
    }
  }
}

// 2 x 2, R 2: red Flat 255, green Flat 128, blue a raw Split of zeros, 54 bits in four
// words. N = 7 leaves out the high byte of the last word, which holds blue's last bits.
TEST(Decode, OddStreamLengthReadsTheMissingByteAsZero) {
  StreamBuilder b(2, 2, 2, 1);
  b.Flat(255).Flat(128).Raw(0, 0, 0, 0);
  ASSERT_EQ(b.Bits(), 54u);
  std::vector<std::uint8_t> file = b.File(7);
  file.push_back(0xFF);  // after the stream: ignored, not read as the missing byte
  for (DecodeMethod method : kMethods) {
    const Decoded d = DecodeWith(file, method);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    for (unsigned y = 0; y < 2; ++y) {
      for (unsigned x = 0; x < 2; ++x) {
        EXPECT_EQ(Sample(d, 0, x, y), 255);
        EXPECT_EQ(Sample(d, 1, x, y), 128);
        EXPECT_EQ(Sample(d, 2, x, y), 0);
      }
    }
  }
}

TEST(Decode, EmptyPictureIsWellFormed) {
  for (auto [w, h] : {std::pair<std::uint16_t, std::uint16_t>{0, 0}, {0, 8}, {8, 0}}) {
    std::vector<std::uint8_t> file = StreamBuilder(w, h, 4, 1).File(3);
    for (DecodeMethod method : kMethods) {
      const Decoded d = DecodeWith(file, method);
      ASSERT_EQ(d.status, DecodeStatus::Ok);
      EXPECT_EQ(d.width, w);
      EXPECT_EQ(d.height, h);
      EXPECT_TRUE(d.pixels.empty());
    }
  }
}

// DecodeFile reads through the platform layer and reports through its message box.
class DecodeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process: test runs of several builds may share the temporary folder.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    messages().clear();
    previous_ = platform::SetMessageHandler([](const char* caption, const char* text) {
      messages().push_back(std::string(caption) + "|" + text);
    });
  }
  void TearDown() override {
    platform::SetMessageHandler(previous_);
    std::filesystem::remove_all(dir_);
  }

  static std::vector<std::string>& messages() {
    static std::vector<std::string> shown;
    return shown;
  }

  std::string Write(const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_ / "file.fif").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;
  platform::MessageHandler previous_ = nullptr;
};

TEST_F(DecodeFileTest, VersionMagicAndOpenFailures) {
  struct Case {
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    const char* message;  // nullptr: decoded
  } cases[] = {
      {2, {0x01, 0x00}, nullptr},
      {2, {0x00, 0x00}, nullptr},
      {2, {0x02, 0x00}, "Формат не поддерживаеться "},
      {2, {0x01, 0x01}, "Формат не поддерживаеться "},
      {0, {0x7A, 0x72}, "Формат не поддерживаеться"},
      {0, {'B', 'M'}, "Формат не поддерживаеться"},
      {8, {0x03, 0x00}, "Формат не поддерживаеться"},  // a malformed header: R = 3
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = kCompleteFile;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<long>(c.at));
    messages().clear();
    FifDecoder decoder;
    DibImage* image = DecodeFile(decoder, Write(file).c_str());
    if (c.message == nullptr) {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->pixels[2], 0xFF);
      EXPECT_TRUE(messages().empty());
    } else {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(messages(), std::vector<std::string>{std::string("Загрузка файла|") + c.message});
    }
    ReleaseImage(image);
  }

  messages().clear();
  FifDecoder decoder;
  EXPECT_EQ(DecodeFile(decoder, (dir_ / "missing.fif").string().c_str()), nullptr);
  EXPECT_EQ(DecodeFile(decoder, dir_.string().c_str()), nullptr);  // a folder
  // A FIFO (nobody writes to it: opening it to wait for a writer would hang for ever)
  // and a device are refused at once. The alarm ends a hanging test.
  const std::string fifo = (dir_ / "x.fif").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(10);
  EXPECT_EQ(DecodeFile(decoder, fifo.c_str()), nullptr);
  EXPECT_EQ(DecodeFile(decoder, "/dev/zero"), nullptr);
  ::alarm(0);
  EXPECT_EQ(messages(), std::vector<std::string>(4, "Загрузка файла|Не удалось открыть файл"));
}

TEST_F(DecodeFileTest, BytesAfterTheStreamAreIgnored) {
  std::vector<std::uint8_t> file = kCompleteFile;
  file.insert(file.end(), 1000, 0xAB);
  FifDecoder decoder;
  DibImage* image = DecodeFile(decoder, Write(file).c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(DecodeWith(kCompleteFile, DecodeMethod::RecordList).pixels,
            std::vector<std::uint8_t>(image->pixels, image->pixels + 48));
  ReleaseImage(image);
  EXPECT_TRUE(messages().empty());
}

// The stream is read straight into the words the decoder keeps: a valid file of
// 128 MiB (a 4 x 4 picture and a stream of zeros after its records, a hole on disk)
// peaks at about its size, not twice it; an odd N's missing byte reads as zero.
TEST_F(DecodeFileTest, LargeFileIsHeldOnce) {
  constexpr std::uint32_t kStream = 128u << 20;
  std::vector<std::uint8_t> file = kCompleteFile;
  for (int i = 0; i < 4; ++i) file[13 + i] = static_cast<std::uint8_t>(kStream >> (8 * i));
  const std::string path = Write(file);
  std::filesystem::resize_file(path, kHeaderSize + kStream);
  std::vector<std::uint8_t> pixels;
  const long peakKb = fif::testing::PeakResidentKb([&] {
    FifDecoder decoder;
    DibImage* image = DecodeFile(decoder, path.c_str());
    if (image == nullptr || image->pixels[2] != 0xFF) _exit(3);
    ReleaseImage(image);
  });
  ASSERT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 5 * (kStream >> 10) / 4);
  EXPECT_TRUE(messages().empty());

  StreamBuilder b(2, 2, 2, 1);
  b.Flat(255).Flat(128).Raw(0, 0, 0, 0);
  std::vector<std::uint8_t> odd = b.File(7);
  odd.push_back(0xFF);  // after the stream: not the missing byte
  FifDecoder decoder;
  DibImage* image = DecodeFile(decoder, Write(odd).c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(DecodeWith(odd, DecodeMethod::RecordList).pixels,
            std::vector<std::uint8_t>(image->pixels, image->pixels + 16));
  ReleaseImage(image);
}

// A FIFO would keep a plain open waiting for a writer: the viewers' reader refuses it,
// and a device, at once with the open message. Should the refusal ever wait, a writer
// opened here releases the reader so that the test fails instead of hanging.
TEST_F(DecodeFileTest, FifoAndDeviceRefusedAtOnce) {
  const std::string fifo = (dir_ / "pipe.fif").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    messages().clear();
    auto done = std::async(std::launch::async, [&path] {
      FifDecoder decoder;
      return DecodeFile(decoder, path.c_str());
    });
    const bool atOnce = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!atOnce) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    DibImage* image = done.get();
    EXPECT_TRUE(atOnce) << path;
    EXPECT_EQ(image, nullptr) << path;
    ReleaseImage(image);
    EXPECT_EQ(messages(), std::vector<std::string>{"Загрузка файла|Не удалось открыть файл"})
        << path;
  }
}

}  // namespace

}  // namespace fif
