// The C API's coders: the console encoder's bytes for the same picture in every layout,
// RD files within their budget, cancellation, and several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libfif/api_test_util.h"
#include "testing/run_program.h"
#include "testing/test_bitmap.h"

namespace fif {
namespace {

using api_test::Bytes;
using api_test::Rgb;

// The file Quarnel writes for `bmp` with `parameters`.
std::vector<std::uint8_t> QuarnelBytes(const std::string& bmp, const std::string& parameters) {
  // The name is the same on each call, so calls must not overlap; the file is read back and
  // removed before returning.
  const std::string out = testing::TestDir() + "quarnel.fif";
  const std::string command =
      testing::CommandLine(QUARNEL, {bmp, out, parameters}) + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(out);
  std::remove(out.c_str());
  return bytes;
}

// A failed call is recorded but does not stop the test: whatever the output then holds goes on to
// the comparison. All state is local, which lets ApiThreads call this from several threads.
std::vector<std::uint8_t> Encode(const fif_image& image, const fif_encode_options& options) {
  Bytes out;
  fif_fault fault = api_test::Fault();
  EXPECT_EQ(fif_encode(&image, &options, &out.data, &out.size, &fault), FIF_OK) << fault.what;
  return out.Vector();
}

// The first four arguments stand in the order of the bracketed list given to QuarnelBytes:
// Options(16, 4, 0.001, 1) pairs with "[16,4,0.001,1]". Fields not named here keep their initial
// values, and threads has no counterpart in the list.
fif_encode_options Options(unsigned range, unsigned step, double tolerance, int best,
                           unsigned threads = 0) {
  fif_encode_options o;
  fif_encode_options_init(&o);
  o.range = range;
  o.step = step;
  o.tolerance = tolerance;
  o.best = best;
  o.threads = threads;
  return o;
}

// 45 x 29: odd rows of padding in the bitmap, and a crop at R 8 on both sides.
std::uint32_t Synthetic(std::uint32_t x, std::uint32_t y) {
  // Three different patterns, so that swapped channels or a flipped picture change the bytes. At x
  // = 10, y = 3 they give r = 79, g = 30 and b = 9 x 9 = 81; the multiplication binds tighter than
  // the mask.
  const std::uint32_t r = (x * 7 + y * 3) & 0xFF, g = (x * y) & 0xFF, b = (x ^ y) * 9 & 0xFF;
  return r << 16 | g << 8 | b;
}

TEST(ApiEncode, PhotoAsQuarnelCodesIt) {
  const std::string path = api_test::TestData("astronaut256.bmp");
  const Rgb photo = api_test::FromBmp(testing::ReadBytes(path));
  const fif_image image = photo.View();
  EXPECT_EQ(Encode(image, Options(16, 4, 0.001, 1)), QuarnelBytes(path, "[16,4,0.001,1]"));
  // Three threads here, while the expected file comes from a command without a thread count: the
  // number of threads must not show in the bytes.
  fif_encode_options reference = Options(8, 8, 0.01, 0, 3);
  const std::vector<std::uint8_t> expected = QuarnelBytes(path, "[8,8,0.01,0]");
  EXPECT_EQ(Encode(image, reference), expected);
  // Turning this option on must leave the file unchanged, so the same expected bytes serve again.
  reference.reference = 1;
  EXPECT_EQ(Encode(image, reference), expected);
}

// Every layout of the same picture gives the same bytes: those of its bitmap.
TEST(ApiEncode, StrideAndOrientationTable) {
  const std::uint32_t w = 45, h = 29;
  const std::string bmp = testing::WriteTemp("synthetic.bmp", testing::Bitmap(w, h, Synthetic));
  const std::vector<std::uint8_t> expected = QuarnelBytes(bmp, "[8,2,0.002,1]");
  // A file of 17 bytes is what a picture without a whole block gives, so this makes sure that the
  // comparisons below are about coded blocks.
  ASSERT_GT(expected.size(), 17u);
  struct Case {
    fif_pixel_format format;
    fif_orientation orientation;
    std::size_t pad;  // bytes after each row
  } cases[] = {
      {FIF_RGB8, FIF_TOP_DOWN, 0},  {FIF_RGB8, FIF_BOTTOM_UP, 0}, {FIF_BGR8, FIF_TOP_DOWN, 0},
      {FIF_BGR8, FIF_BOTTOM_UP, 0}, {FIF_RGB8, FIF_TOP_DOWN, 5},  {FIF_BGR8, FIF_BOTTOM_UP, 3},
  };
  for (const Case& c : cases) {
    const std::size_t stride = 3 * w + c.pad;
    // The padding keeps the value 0xEE, so a coder that took it for pixels would produce other
    // bytes.
    std::vector<std::uint8_t> pixels(stride * h, 0xEE);
    for (std::uint32_t row = 0; row < h; ++row) {
      // Stored bitmap row y is the picture's bottom row for y = 0.
      const std::uint32_t y = c.orientation == FIF_BOTTOM_UP ? row : h - 1 - row;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t rgb = Synthetic(x, y);
        std::uint8_t* p = &pixels[row * stride + 3 * x];
        const std::uint8_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        p[0] = c.format == FIF_RGB8 ? r : b;
        p[1] = g;
        p[2] = c.format == FIF_RGB8 ? b : r;
      }
    }
    fif_image image;
    fif_image_init(&image);
    image.width = w;
    image.height = h;
    // Rows without padding pass 0, which stands for 3 x width, here 135. The padded cases give the
    // stride outright: 140 with 5 bytes, 138 with 3.
    image.stride = c.pad == 0 ? 0 : stride;
    image.pixels = pixels.data();
    image.format = c.format;
    image.orientation = c.orientation;
    EXPECT_EQ(Encode(image, Options(8, 2, 0.002, 1, 2)), expected)
        << c.format << " " << c.orientation << " " << c.pad;
  }
}

// Range 4 fits neither side of 3 x 2, so no block is coded. This coder still succeeds, with a file
// of 17 bytes and a width of 0, where fif_encode_rd answers FIF_TOO_SMALL.
TEST(ApiEncode, PictureSmallerThanTheRangeGivesAnEmptyFile) {
  const Rgb tiny{3, 2, std::vector<std::uint8_t>(18, 50)};
  const std::vector<std::uint8_t> file = Encode(tiny.View(), Options(4, 1, 0.0, 1));
  ASSERT_EQ(file.size(), 17u);
  fif_info info{};
  // fif_info_memory checks this field before it fills the struct, so it must be set beforehand.
  info.size = sizeof info;
  ASSERT_EQ(fif_info_memory(file.data(), file.size(), &info, nullptr), FIF_OK);
  EXPECT_EQ(info.width, 0u);
}

// Each request has one thing wrong, and the picture is restored before the next change, so that a
// refusal can be put down to that one fault.
TEST(ApiEncode, RefusesBadRequests) {
  const Rgb picture{8, 8, std::vector<std::uint8_t>(192, 1)};
  fif_image image = picture.View();
  Bytes out;
  fif_fault fault = api_test::Fault();
  fif_encode_options bad = Options(3, 1, 0.0, 1);
  EXPECT_EQ(fif_encode(&image, &bad, &out.data, &out.size, &fault), FIF_INVALID_ARGUMENT);
  EXPECT_NE(std::string(fault.what).find("power of two"), std::string::npos);
  bad = Options(4, 0, 0.0, 1);
  EXPECT_EQ(fif_encode(&image, &bad, &out.data, &out.size, &fault), FIF_INVALID_ARGUMENT);
  // Below the 24 bytes that a row of 8 pixels takes.
  image.stride = 5;
  EXPECT_EQ(fif_encode(&image, nullptr, &out.data, &out.size, &fault), FIF_INVALID_ARGUMENT);
  image = picture.View();
  // Above the 32767 the format allows across. The buffer still holds 192 bytes, so the refusal has
  // to come before pixels are read.
  image.width = 40000;
  EXPECT_EQ(fif_encode(&image, nullptr, &out.data, &out.size, &fault), FIF_TOO_LARGE);
  image = picture.View();
  // The size of the struct as the caller knows it, not that of the picture.
  image.size = 4;
  EXPECT_EQ(fif_encode(&image, nullptr, &out.data, &out.size, &fault), FIF_INVALID_ARGUMENT);
  // One check covers all five refusals, as they share the same output.
  EXPECT_EQ(out.data, nullptr);
}

// calls counts up from 1, so a stopAt of -1 is not met and the run goes to its end. last starts
// below 0, so a first fraction of 0 is still in order.
struct Counter {
  int calls = 0;
  int stopAt = -1;
  std::string text;
  double last = -1.0;
  bool ordered = true;
};

// Equal fractions count as ordered; only a step back does not. The nonzero answer comes on the
// call numbered stopAt alone. The fields are plain, so this relies on reports arriving one at a
// time, whatever the number of threads.
int Count(const fif_progress* p, void* user) {
  auto* c = static_cast<Counter*>(user);
  if (p->fraction < c->last) c->ordered = false;
  c->last = p->fraction;
  c->text += p->text;
  return ++c->calls == c->stopAt ? 1 : 0;
}

// The photo's bottom-left quarter: what the slower tests need of a photo.
fif_image Quarter(const Rgb& photo) {
  // A view into the photo's own buffer, which must outlive it. The stride has to be set by hand: 0
  // would mean 3 x 128 = 384 bytes, while the rows lie 768 apart. It also has to be set before the
  // pointer moves down 128 rows by it.
  fif_image image = photo.View();
  image.width = image.height = 128;
  image.stride = 3 * 256;
  image.pixels += 128 * image.stride;
  return image;
}

TEST(ApiEncode, ProgressInOrderAndCancel) {
  const Rgb photo = api_test::FromBmp(testing::ReadBytes(api_test::TestData("astronaut256.bmp")));
  const fif_image image = Quarter(photo);
  for (unsigned threads : {1u, 4u}) {
    Counter all;
    fif_encode_options o = Options(32, 8, 0.001, 1, threads);
    o.progress = Count;
    o.user = &all;
    Bytes done;
    ASSERT_EQ(fif_encode(&image, &o, &done.data, &done.size, nullptr), FIF_OK);
    // One report for each block: 128 / 32 is 4 blocks along each side, in three planes, so 48 with
    // one thread as with four.
    EXPECT_EQ(all.calls, 3 * 4 * 4);
    EXPECT_TRUE(all.ordered);
    EXPECT_EQ(all.last, 1.0);

    Counter stop;
    // Well inside the 48 reports of a full run, so there is work left to give up.
    stop.stopAt = 20;
    o.user = &stop;
    Bytes none;
    fif_fault fault = api_test::Fault();
    EXPECT_EQ(fif_encode(&image, &o, &none.data, &none.size, &fault), FIF_CANCELLED);
    EXPECT_EQ(fault.status, FIF_CANCELLED);
    // No report may follow the one that asked to stop, even when other threads are busy.
    EXPECT_EQ(stop.calls, 20);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);
  }
}

// Two iterations and a polish of 1 suffice, since the tests look at bounds and statuses rather
// than at exact bytes.
fif_rd_options RdSize(std::uint64_t bytes) {
  fif_rd_options o;
  fif_rd_options_init(&o);
  o.target = FIF_RD_SIZE;
  o.bytes = bytes;
  o.iterations = 2;
  o.polish = 1;
  return o;
}

TEST(ApiEncodeRd, ValidFileWithinBudget) {
  const Rgb photo = api_test::FromBmp(testing::ReadBytes(api_test::TestData("astronaut256.bmp")));
  const fif_image image = photo.View();
  const fif_rd_options o = RdSize(4000);
  Bytes out;
  fif_rd_result result;
  fif_rd_result_init(&result);
  fif_fault fault = api_test::Fault();
  ASSERT_EQ(fif_encode_rd(&image, &o, &out.data, &out.size, &result, &fault), FIF_OK) << fault.what;
  EXPECT_LE(out.size, 4000u);
  // A lower bound too: the coder should put a good part of the budget to use, not just stay under
  // it.
  EXPECT_GT(out.size, 2000u);
  // 256 is a multiple of each range the options allow, so nothing is cropped whichever one the
  // coder picks.
  EXPECT_EQ(result.coded_pixels, 256u * 256u);
  EXPECT_GT(result.psnr, 20.0);
  api_test::Decoded decoded;
  ASSERT_EQ(fif_decode_memory(out.data, out.size, nullptr, &decoded.image, &fault), FIF_OK);
  EXPECT_EQ(decoded.image.width, 256u);

  // A size of 0 would be refused under FIF_RD_SIZE, but once the target is bpp that field is not
  // looked at.
  fif_rd_options bpp = RdSize(0);
  bpp.target = FIF_RD_BPP;
  bpp.bpp = 0.25;
  Bytes small;
  ASSERT_EQ(fif_encode_rd(&image, &bpp, &small.data, &small.size, nullptr, nullptr), FIF_OK);
  // 0.25 bits for each of 65536 pixels is 2048 bytes, the same as one byte for 32 pixels.
  EXPECT_LE(small.size, 256u * 256u / 32u);
}

TEST(ApiEncodeRd, RefusalsAndCancel) {
  const Rgb photo = api_test::FromBmp(testing::ReadBytes(api_test::TestData("astronaut256.bmp")));
  const fif_image image = photo.View();
  Bytes out;
  fif_fault fault = api_test::Fault();
  // 30 bytes is a valid option, so this refusal comes from the coder and brings the smallest size
  // that would do.
  fif_rd_options o = RdSize(30);
  EXPECT_EQ(fif_encode_rd(&image, &o, &out.data, &out.size, nullptr, &fault), FIF_BUDGET_TOO_SMALL);
  EXPECT_GT(fault.min_bytes, 30u);
  EXPECT_NE(std::string(fault.what).find(std::to_string(fault.min_bytes)), std::string::npos);

  const Rgb tiny{3, 3, std::vector<std::uint8_t>(27, 9)};
  const fif_image tinyImage = tiny.View();
  // Starting afresh drops the 30-byte target, leaving the range as the one setting changed.
  fif_rd_options_init(&o);
  o.range = 4;
  EXPECT_EQ(fif_encode_rd(&tinyImage, &o, &out.data, &out.size, nullptr, &fault), FIF_TOO_SMALL);
  // Not a power of two, so the options are refused before the picture is looked at. The large
  // picture rules out FIF_TOO_SMALL as the cause.
  o.range = 3;
  EXPECT_EQ(fif_encode_rd(&image, &o, &out.data, &out.size, nullptr, &fault), FIF_INVALID_ARGUMENT);

  Counter stop;
  stop.stopAt = 2;
  o = RdSize(4000);
  o.progress = Count;
  o.user = &stop;
  EXPECT_EQ(fif_encode_rd(&image, &o, &out.data, &out.size, nullptr, &fault), FIF_CANCELLED);
  EXPECT_EQ(out.data, nullptr);
}

// Decoding and both coders on several threads at once give what they give alone.
TEST(ApiThreads, DecodeAndEncodeAtOnce) {
  const Rgb photo = api_test::FromBmp(testing::ReadBytes(api_test::TestData("astronaut256.bmp")));
  const fif_image image = Quarter(photo);
  // The results to compare with are made first, with nothing else running and one thread; the runs
  // below use two.
  const std::vector<std::uint8_t> coded = Encode(image, Options(16, 4, 0.001, 1, 1));
  api_test::Decoded alone;
  ASSERT_EQ(fif_decode_memory(coded.data(), coded.size(), nullptr, &alone.image, nullptr), FIF_OK);
  const std::vector<std::uint8_t> picture = alone.Packed();

  // Thread t writes elements 2t and 2t + 1 only, so the threads share no element and need no lock.
  bool same[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // t is copied because the loop changes it. The rest is captured by reference and must last
    // until the joins.
    threads.emplace_back([&, t] {
      same[2 * t] = Encode(image, Options(16, 4, 0.001, 1, 2)) == coded;
      api_test::Decoded d;
      same[2 * t + 1] =
          fif_decode_memory(coded.data(), coded.size(), nullptr, &d.image, nullptr) == FIF_OK &&
          d.Packed() == picture;
    });
  }
  Bytes rd;
  const fif_rd_options o = RdSize(1500);
  // Runs on this thread while the other two work. It must not be an ASSERT: returning early would
  // destroy threads not yet joined, which ends the program.
  EXPECT_EQ(fif_encode_rd(&image, &o, &rd.data, &rd.size, nullptr, nullptr), FIF_OK);
  for (std::thread& t : threads) t.join();
  for (bool s : same) EXPECT_TRUE(s);
}

}  // namespace
}  // namespace fif
