// The C API's decoding: every conformance vector gives the pictures its .decoded.bmp
// holds, top row first, in every layout; refusals come with their status and fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "fif/fif.h"
#include "libfif/api_test_util.h"
#include "testing/peak_resident.h"
#include "testing/stream_builder.h"
#include "testing/test_files.h"

namespace fif {
namespace {

std::string Conformance(const std::string& name) {
  return testing::Conformance(name).string();
}

std::string CaseName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "case%02d", n);
  return name;
}

using api_test::Decoded;
using api_test::FromBmp;
using api_test::Rgb;

TEST(ApiDecode, EveryConformanceCaseFromMemoryAndFile) {
  for (int n = 1; n <= 15; ++n) {
    const std::string name = CaseName(n);
    // The expected picture is turned to top-first RGB, the layout that a zeroed fif_image asks
    // for.
    const Rgb expected = FromBmp(testing::ReadBytes(Conformance(name + ".decoded.bmp")));
    const std::vector<std::uint8_t> file = testing::ReadBytes(Conformance(name + ".fif"));
    Decoded memory, path;
    fif_fault fault;
    fif_fault_init(&fault);
    ASSERT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &memory.image, &fault), FIF_OK)
        << name << ": " << fault.what;
    ASSERT_EQ(fif_decode_file(Conformance(name + ".fif").c_str(), nullptr, &path.image, nullptr),
              FIF_OK)
        << name;
    for (const fif_image* got : {&memory.image, &path.image}) {
      ASSERT_EQ(got->width, expected.width) << name;
      ASSERT_EQ(got->height, expected.height) << name;
      // Packed rows are asserted before the pixels are compared, because the next lines read them
      // as one run of bytes without padding.
      ASSERT_EQ(got->stride, 3u * expected.width) << name;
      const std::vector<std::uint8_t> pixels(got->pixels, got->pixels + expected.pixels.size());
      EXPECT_EQ(pixels, expected.pixels) << name;
    }
    // A successful call writes the fault as well, with FIF_OK and an empty text.
    EXPECT_EQ(fault.status, FIF_OK);
    EXPECT_STREQ(fault.what, "");
  }
}

// Overwrites bytes in a copy and leaves the length alone, so `at` plus the patch must lie within
// the file.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, std::size_t at,
                                  std::vector<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
  return file;
}

// fif_decode_file holds a file once: a conformance file whose stream is stretched to
// 128 MiB by zeros after its records (a hole on disk) decodes to the same picture and
// peaks at about the stream's size, where reading and then copying it took twice.
TEST(ApiDecode, LargeFileIsHeldOnce) {
  constexpr std::uint32_t kStream = 128u << 20;
  const std::vector<std::uint8_t> file = testing::ReadBytes(Conformance("case01.fif"));
  // The process id in the name keeps test processes that run at the same time off each other's
  // file.
  const std::string path = ::testing::TempDir() + "large_" + std::to_string(::getpid()) + ".fif";
  // The stream length is stored little-endian at offset 13. 128 MiB is 0x08000000, so its two low
  // bytes are zero and only the upper two are computed.
  testing::WriteBytes(path, Patched(file, 13,
                                    {0, 0, static_cast<std::uint8_t>(kStream >> 16),
                                     static_cast<std::uint8_t>(kStream >> 24)}));
  // The header takes 17 bytes, so the file ends exactly where the patched length says. The added
  // bytes read as zeros.
  std::filesystem::resize_file(path, 17 + kStream);
  Decoded expected;
  // The reference comes from the short file, since the zeros after the records must not change the
  // picture.
  ASSERT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &expected.image, nullptr), FIF_OK);
  const std::size_t size = expected.image.stride * expected.image.height;
  const std::vector<std::uint8_t> want(expected.image.pixels, expected.image.pixels + size);
  // Decoding and comparing both happen inside the measured body, so the peak covers the delivered
  // picture too. A failure leaves through _exit(3) instead of a test assertion.
  const long peakKb = testing::PeakResidentKb([&] {
    Decoded got;
    if (fif_decode_file(path.c_str(), nullptr, &got.image, nullptr) != FIF_OK ||
        std::vector<std::uint8_t>(got.image.pixels, got.image.pixels + size) != want)
      _exit(3);
  });
  std::filesystem::remove(path);
  ASSERT_GT(peakKb, 0);
  // The limit is 5 * 131072 / 4 = 163840 KiB, or 160 MiB: room for one stream of 128 MiB and some
  // overhead, but not for two.
  EXPECT_LT(peakKb, 5 * (kStream >> 10) / 4);
}

// Every kind of refusal arrives with the decoder's own status, text and bit position.
TEST(ApiDecode, RefusalsCarryTheDecodersFault) {
  using fif::testing::StreamBuilder;
  // A 12x8 picture at R 4 has 6 blocks, and the 18 records are three for each of them.
  StreamBuilder flats(12, 8, 4, 1);
  for (int i = 0; i < 18; ++i) flats.Flat(9);
  const std::vector<std::uint8_t> good = flats.File();
  // Seventeen flat records leave the Match as the eighteenth and last, the one that is cut in the
  // table below.
  StreamBuilder longer(12, 8, 4, 1);
  for (int i = 0; i < 17; ++i) longer.Flat(9);
  longer.Match(4, 0, 0, 41, 0, 0);
  // The patches rely on the header's offsets: version at 2, the two sides from 4, R at 8 and N at
  // 13. The sides patched for the sample limit are 8192 and 8196, whose product 67141632 is just
  // above 2^26 = 67108864.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    fif_status status;
    // Tells whether the fault should carry a bit position. Refusals that come before the records
    // are read are expected to leave FIF_NO_BIT.
    bool inRecord;
  } cases[] = {
      {"empty", {}, FIF_BAD_MAGIC, false},
      {"version 2", Patched(good, 2, {2, 0}), FIF_BAD_VERSION, false},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 12),
       FIF_BAD_FORMAT, false},
      {"R 3", Patched(good, 8, {3, 0}), FIF_BAD_FORMAT, false},
      {"above 2^26 samples", Patched(good, 4, {0, 0x20, 4, 0x20}), FIF_BAD_FORMAT, false},
      {"N beyond the file", Patched(good, 13, {static_cast<std::uint8_t>(good[13] + 1)}),
       FIF_BAD_FORMAT, false},
      {"stream too short for the blocks", StreamBuilder(64, 64, 1, 1).Flat(1).File(),
       FIF_BAD_FORMAT, false},
      {"last record cut", longer.File(24), FIF_BAD_FORMAT, true},
      {"code 3", StreamBuilder(12, 8, 4, 1).Flat(1).Flat(2).Field(2, 3).File(40), FIF_BAD_FORMAT,
       true},
      {"i outside the grid", StreamBuilder(12, 8, 4, 1).Match(5, 0, 0, 41, 0, 0).File(60),
       FIF_BAD_FORMAT, true},
      {"Split at side 1", StreamBuilder(4, 4, 1, 1).Split().File(60), FIF_BAD_FORMAT, true},
  };
  for (const Case& c : cases) {
    // The decoder is run directly first, and its text and bit serve as the expectation, so
    // rewording a fault there does not break this test.
    FifDecoder decoder;
    DibImage* none = nullptr;
    Decode(decoder, c.file.data(), c.file.size(), &none);
    ASSERT_EQ(none, nullptr) << c.name;
    fif_fault fault;
    fif_fault_init(&fault);
    Decoded image;
    EXPECT_EQ(fif_decode_memory(c.file.data(), c.file.size(), nullptr, &image.image, &fault),
              c.status)
        << c.name;
    EXPECT_EQ(fault.status, c.status) << c.name;
    EXPECT_STREQ(fault.what, decoder.fault.what) << c.name;
    EXPECT_EQ(fault.bit, decoder.fault.bit) << c.name;
    EXPECT_EQ(fault.bit != FIF_NO_BIT, c.inRecord) << c.name;
    // A refusal must not leave allocated pixels behind, and the same image is passed again to the
    // file call below.
    EXPECT_EQ(image.image.pixels, nullptr) << c.name;
    EXPECT_STRNE(fif_status_string(c.status), "unknown status");
    const std::string path = ::testing::TempDir() + "refused.fif";
    testing::WriteBytes(path, c.file);
    // The fault is optional: with null only the status comes back.
    EXPECT_EQ(fif_decode_file(path.c_str(), nullptr, &image.image, nullptr), c.status) << c.name;
  }
  fif_fault fault;
  fif_fault_init(&fault);
  Decoded image;
  EXPECT_EQ(fif_decode_file("/nonexistent/x.fif", nullptr, &image.image, &fault), FIF_CANNOT_OPEN);
  EXPECT_STRNE(fault.what, "");
  fif_decode_options options;
  fif_decode_options_init(&options);
  // One above the largest scale. The file itself is good, so the refusal can only come from the
  // options.
  options.scale = 17;
  EXPECT_EQ(fif_decode_memory(good.data(), good.size(), &options, &image.image, &fault),
            FIF_INVALID_ARGUMENT);
}

TEST(ApiDecode, LayoutsAndCallersBuffer) {
  const std::vector<std::uint8_t> file = testing::ReadBytes(Conformance("case13.fif"));
  const Rgb expected = FromBmp(testing::ReadBytes(Conformance("case13.decoded.bmp")));
  const std::size_t w = expected.width, h = expected.height;
  // A stride of 0 asks for packed rows. The other two, 3w + 7 and 3w + 1, show that no alignment
  // is required of a caller's stride.
  struct Case {
    fif_pixel_format format;
    fif_orientation orientation;
    std::size_t stride;
  } cases[] = {{FIF_RGB8, FIF_TOP_DOWN, 0},
               {FIF_BGR8, FIF_BOTTOM_UP, 0},
               {FIF_RGB8, FIF_BOTTOM_UP, 3 * w + 7},
               {FIF_BGR8, FIF_TOP_DOWN, 3 * w + 1}};
  for (const Case& c : cases) {
    const std::size_t stride = c.stride == 0 ? 3 * w : c.stride;
    // The filler byte makes stray writes visible in the padding check below.
    std::vector<std::uint8_t> buffer(stride * h, 0xAB);
    fif_image image;
    fif_image_init(&image);
    image.pixels = buffer.data();
    image.capacity = buffer.size();
    image.stride = c.stride;
    image.format = c.format;
    image.orientation = c.orientation;
    ASSERT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &image, nullptr), FIF_OK);
    EXPECT_EQ(image.pixels, buffer.data());
    EXPECT_EQ(image.stride, stride);
    for (std::size_t row = 0; row < h; ++row) {
      // Maps a buffer row to the top-first row of the expected picture: with h = 4, bottom-up row
      // 0 is picture row 3.
      const std::size_t top = c.orientation == FIF_TOP_DOWN ? row : h - 1 - row;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* want = &expected.pixels[3 * (top * w + x)];
        const std::uint8_t* got = &buffer[row * stride + 3 * x];
        const bool rgb = c.format == FIF_RGB8;
        ASSERT_EQ(got[0], rgb ? want[0] : want[2]) << row << " " << x;
        ASSERT_EQ(got[1], want[1]);
        ASSERT_EQ(got[2], rgb ? want[2] : want[0]);
      }
      // The last row is left out, since a buffer may end right after its pixels.
      for (std::size_t k = 3 * w; k < stride && row + 1 < h; ++k)
        EXPECT_EQ(buffer[row * stride + k], 0xAB) << "padding written";
    }
    // One byte below the smallest capacity that Deliver accepts. The stride is still the one set
    // by the successful call.
    image.capacity = stride * (h - 1) + 3 * w - 1;
    // Cleared so that the size checked below must come from the refused call and not from the one
    // before.
    image.width = image.height = 0;
    EXPECT_EQ(fif_decode_memory(file.data(), file.size(), nullptr, &image, nullptr),
              FIF_BUFFER_TOO_SMALL);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
  }
}

TEST(ApiInfo, HeaderAndDerivedValues) {
  const std::vector<std::uint8_t> file = testing::ReadBytes(Conformance("case01.fif"));
  fif_info info;
  // The size has to be set before the call, which refuses a struct that says it is too small, as
  // the end of this test shows.
  info.size = sizeof info;
  ASSERT_EQ(fif_info_memory(file.data(), file.size(), &info, nullptr), FIF_OK);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(info.range, 16u);
  EXPECT_EQ(info.domain_step, 4u);
  // The 17 header bytes are not part of the stream length.
  EXPECT_EQ(info.stream_length + 17, file.size());
  EXPECT_EQ(info.stream_present, info.stream_length);
  // Integer division matters here: 33 / 4 gives 8.
  EXPECT_EQ(info.domain_cols, (64 + 1 - 32) / 4);
  EXPECT_EQ(info.blocks, 12u);
  // The rate counts the whole file, header included, over 64 * 48 pixels.
  EXPECT_DOUBLE_EQ(info.bits_per_pixel, 8.0 * static_cast<double>(file.size()) / (64 * 48));
  fif_info fromFile;
  fromFile.size = sizeof fromFile;
  ASSERT_EQ(fif_info_file(Conformance("case01.fif").c_str(), &fromFile, nullptr), FIF_OK);
  EXPECT_EQ(fromFile.stream_length, info.stream_length);
  EXPECT_EQ(fromFile.stream_present, info.stream_length);
  EXPECT_EQ(fromFile.file_size, file.size());
  // Forty bytes less the 17 of the header leave 23 of the stream. The info call still succeeds,
  // although decoding needs the full stream.
  const std::vector<std::uint8_t> cut(file.begin(), file.begin() + 40);
  ASSERT_EQ(fif_info_memory(cut.data(), cut.size(), &info, nullptr), FIF_OK);
  EXPECT_EQ(info.stream_present, 23u);
  // A file cut short tells the same from its size; a large one is not read to tell it.
  const std::string path = ::testing::TempDir() + "info_" + std::to_string(::getpid()) + ".fif";
  testing::WriteBytes(path, cut);
  ASSERT_EQ(fif_info_file(path.c_str(), &fromFile, nullptr), FIF_OK);
  EXPECT_EQ(fromFile.stream_present, 23u);
  EXPECT_EQ(fromFile.file_size, 40u);
  testing::WriteBytes(path, Patched(file, 13, {0, 0, 0, 0x40}));  // N = 1 GiB
  // A hundred bytes follow the stream, so the check below also shows that stream_present stops at
  // N and does not count what comes after.
  std::filesystem::resize_file(path, std::uintmax_t{17} + (1u << 30) + 100);
  const long peakKb = testing::PeakResidentKb([&] {
    fif_info big;
    big.size = sizeof big;
    if (fif_info_file(path.c_str(), &big, nullptr) != FIF_OK || big.stream_present != 1u << 30)
      _exit(3);
  });
  std::filesystem::remove(path);
  EXPECT_GT(peakKb, -1);
  // 16 MiB is far below the 1 GiB stream, so reading the file to measure it would fail here.
  EXPECT_LT(peakKb, 16 * 1024);
  fif_fault fault;
  fif_fault_init(&fault);
  // Two bytes are too few for a header, yet the wrong magic is what gets reported.
  EXPECT_EQ(fif_info_memory("BM", 2, &info, &fault), FIF_BAD_MAGIC);
  info.size = 8;
  EXPECT_EQ(fif_info_memory(file.data(), file.size(), &info, &fault), FIF_INVALID_ARGUMENT);
  EXPECT_EQ(fif_version(), FIF_VERSION_NUMBER);
  EXPECT_STREQ(fif_version_string(), FIF_VERSION_STRING);
}

}  // namespace
}  // namespace fif
