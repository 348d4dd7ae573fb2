// The rate-distortion mode writes ordinary files: valid to the last bit, decoded as the
// coder promised, within their budgets, and better per byte than Quarnel.
#include "rd/coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "decoder/decoder.h"
#include "dsp/kernels.h"
#include "encoder/bmp_loader.h"
#include "encoder/coding_run.h"
#include "encoder/picture.h"
#include "format/bits.h"
#include "platform/heap.h"
#include "testing/strict_decode.h"
#include "testing/test_files.h"

namespace fif {

namespace {

// A window of the sample photograph, `width` x `height` from column `x` and row `y`; the
// whole photograph where `width` is 0.
rd::Planes SamplePhoto(unsigned x, unsigned y, unsigned width, unsigned height) {
  const std::string path = testing::TestData("astronaut256.bmp").string();
  Picture picture;
  EXPECT_EQ(LoadBmp(path.c_str(), picture), 1);
  // The coded size is set to the full bitmap size before the planes are made, so nothing is
  // cropped and a plane's row is bmpWidth samples long, as the copy below assumes.
  picture.codedWidth = picture.bmpWidth;
  picture.codedHeight = picture.bmpHeight;
  EXPECT_TRUE(picture.MakePlanes());
  rd::Planes p;
  p.width = width != 0 ? width : picture.bmpWidth;
  p.height = width != 0 ? height : picture.bmpHeight;
  for (unsigned c = 0; c < 3; ++c) {
    for (unsigned row = 0; row < p.height; ++row) {
      // The start is added even when the whole photograph is asked for, so x and y must then be 0;
      // otherwise the copy would run past the plane.
      const std::uint8_t* from = picture.planes[c] + std::size_t{y + row} * picture.bmpWidth + x;
      p.data[c].insert(p.data[c].end(), from, from + p.width);
    }
  }
  picture.ReleasePlanes();
  return p;
}

// A 64 x 48 window: small enough for the sanitizer build.
const rd::Planes& Photo() {
  static const rd::Planes planes = SamplePhoto(90, 100, 64, 48);
  return planes;
}

// PSNR of the picture the decoder shows, against the coded part of `original`.
double PsnrOf(const std::vector<std::uint8_t>& file, const rd::Planes& original) {
  DibImage* image = nullptr;
  EXPECT_EQ(DecodeBytes(file.data(), file.size(), DecodeOptions{}, &image), DecodeStatus::Ok);
  // The failed expectation above does not end the function. A PSNR of 0 lets the caller go on
  // without touching a null image.
  if (image == nullptr) return 0.0;
  double e = 0.0;
  for (unsigned y = 0; y < image->height; ++y) {
    // The decoded picture may be narrower than the original, so each side steps by its own row
    // length.
    const std::uint8_t* row = image->pixels + y * image->Stride();
    for (unsigned x = 0; x < image->width; ++x) {
      for (unsigned c = 0; c < 3; ++c) {
        // The pixel bytes are in the reverse order of the planes: plane 0 is compared with byte 2,
        // plane 2 with byte 0.
        const double diff = static_cast<double>(row[3 * x + 2 - c]) -
                            static_cast<double>(original.data[c][y * original.width + x]);
        e += diff * diff;
      }
    }
  }
  const double samples = 3.0 * image->width * image->height;
  ReleaseImage(image);
  return rd::Psnr(e, samples);
}

// Three iterations on two threads keep the tests short; what is not set here stays at the defaults
// of Options.
rd::Options Quick(rd::Target target) {
  rd::Options o;
  o.target = target;
  o.iterations = 3;
  o.threads = 2;
  return o;
}

// Every file keeps the format's grammar to the last bit and the decoder shows exactly
// the picture the coder reports.
TEST(RdCoder, FilesAreValidAndDecodeAsReported) {
  // One `value` serves all three targets, because it is copied into lambda, bytes and psnr and the
  // target picks which counts. At lambda 1e9 a single bit outweighs the largest error the window
  // can have, 9216 samples * 255^2 or about 6e8, so that case drives the coder to its fewest bits.
  // A range of 0 leaves the choice to the coder.
  struct Case {
    rd::Target target;
    double value;
    unsigned range, step;
  } cases[] = {
      {rd::Target::Lambda, 20.0, 0, 0}, {rd::Target::Lambda, 400.0, 16, 3},
      {rd::Target::Size, 1500, 8, 0},   {rd::Target::Psnr, 30.0, 4, 1},
      {rd::Target::Lambda, 50.0, 2, 0}, {rd::Target::Lambda, 1e9, 0, 0},
  };
  for (const Case& c : cases) {
    rd::Options o = Quick(c.target);
    o.lambda = c.value;
    o.bytes = static_cast<std::uint64_t>(c.value);
    o.psnr = c.value;
    o.range = c.range;
    o.step = c.step;
    const rd::Result r = rd::Encode(Photo(), o);
    ASSERT_EQ(r.status, rd::Status::Ok);
    const testing::StrictDecoded d = testing::StrictDecode(r.file);
    ASSERT_EQ(d.fault, "") << "range " << c.range << " value " << c.value;
    // The coded size is the largest multiple of the range in use that fits the window, so the
    // expectation follows the range reported in the result and not the one asked for.
    EXPECT_EQ(d.header.width, 64 - 64 % r.range);
    EXPECT_EQ(d.header.height, 48 - 48 % r.range);
    EXPECT_EQ(d.header.range, r.range);
    EXPECT_EQ(d.header.domainStep, r.step);
    EXPECT_EQ(d.header.reserved, 1);
    EXPECT_EQ(fif::StreamBytesFor(r.bits), d.header.streamLength);
    // Both sides sum whole squared differences, which a double holds exactly at this size, so the
    // two figures can be compared almost to the last digit. A mismatch means that the coder's
    // rebuilt picture is not the decoder's.
    EXPECT_DOUBLE_EQ(PsnrOf(r.file, Photo()), r.psnr)
        << "range " << c.range << " value " << c.value;
  }
}

// The budget covers the whole file, header included. At 900 bytes the file must have at least 891,
// so a coder that merely stays under the budget does not pass.
TEST(RdCoder, SizeLandsJustBelowTheBudget) {
  for (std::uint64_t budget : {900u, 2000u, 4000u}) {
    rd::Options o = Quick(rd::Target::Size);
    o.bytes = budget;
    const rd::Result r = rd::Encode(Photo(), o);
    ASSERT_EQ(r.status, rd::Status::Ok);
    EXPECT_LE(r.file.size(), budget);
    EXPECT_GE(static_cast<double>(r.file.size()), static_cast<double>(budget) * 0.99) << budget;
  }
}

TEST(RdCoder, PsnrTargetIsReached) {
  for (double target : {26.0, 32.0}) {
    rd::Options o = Quick(rd::Target::Psnr);
    o.psnr = target;
    const rd::Result r = rd::Encode(Photo(), o);
    ASSERT_EQ(r.status, rd::Status::Ok);
    // Measured from the decoded file, so the target holds for the picture shown and not only for
    // the reported figure.
    EXPECT_GE(PsnrOf(r.file, Photo()), target);
  }
}

// At range 16 the 64 x 48 window has 4 x 3 blocks in each of three planes. At 10 bits apiece that
// is 360 bits or 45 bytes, and with the 17-byte header already more than the 40 allowed. The
// refusal also has to name the smallest budget that would do.
TEST(RdCoder, BudgetBelowTheSmallestFileIsRefused) {
  rd::Options o = Quick(rd::Target::Size);
  o.range = 16;
  o.bytes = 40;
  const rd::Result r = rd::Encode(Photo(), o);
  EXPECT_EQ(r.status, rd::Status::BudgetTooSmall);
  // Twelve top-level blocks per plane, one Flat record each.
  EXPECT_EQ(r.minBytes, 17u + fif::StreamBytesFor(3 * 12 * 10));
}

TEST(RdCoder, PicturesOutsideTheFormatAreRefused) {
  rd::Planes tiny;
  tiny.width = 3;
  tiny.height = 9;
  for (auto& p : tiny.data) p.assign(27, 7);
  rd::Options o = Quick(rd::Target::Lambda);
  // No block of side 4 fits into a width of 3, so the coded width is 0.
  o.range = 4;
  EXPECT_EQ(rd::Encode(tiny, o).status, rd::Status::TooSmall);
  o.range = 0;  // chosen to fit: single samples
  const rd::Result r = rd::Encode(tiny, o);
  ASSERT_EQ(r.status, rd::Status::Ok);
  EXPECT_EQ(testing::StrictDecode(r.file).fault, "");
  rd::Planes wide;
  // One more than a signed 16-bit width can hold; the search hands the width to its kernels in
  // that type.
  wide.width = 32768;
  wide.height = 4;
  for (auto& p : wide.data) p.assign(std::size_t{32768} * 4, 7);
  EXPECT_EQ(rd::Encode(wide, o).status, rd::Status::TooLarge);
  // Refused from the sizes alone, before any table is made: no samples are given.
  rd::Planes large;
  // The 16 extra rows make one whole row of blocks at range 16, so cropping to whole blocks does
  // not take them away again. The area is 8192 * 8208 = 67239936 samples a plane.
  large.width = 8192;
  large.height = 8192 + 16;
  o.range = 16;
  EXPECT_EQ(rd::Encode(large, o).status, rd::Status::TooLarge);
}

// Lambda is the price of a bit, so the list runs from dear to cheap and each file must be at least
// as large as the one before. Equal sizes pass, since two close prices may lead to the same
// choices.
TEST(RdCoder, SmallerLambdaNeverGivesASmallerFile) {
  std::size_t previous = 0;
  for (double lambda : {3000.0, 1000.0, 300.0, 100.0, 30.0, 10.0, 3.0}) {
    rd::Options o = Quick(rd::Target::Lambda);
    o.lambda = lambda;
    const std::size_t size = rd::Encode(Photo(), o).file.size();
    EXPECT_GE(size, previous) << "lambda " << lambda;
    previous = size;
  }
}

// Compares whole files, so work shared among threads must not let the order of completion reach
// any decision or sum.
TEST(RdCoder, ResultDoesNotDependOnThreads) {
  rd::Options o = Quick(rd::Target::Size);
  o.bytes = 2500;
  o.threads = 1;
  const auto one = rd::Encode(Photo(), o).file;
  o.threads = 7;
  EXPECT_EQ(rd::Encode(Photo(), o).file, one);
}

// The block-by-block refinement keeps a round only when the decoder confirms it: the
// picture for a budget is never worse, nor the cost for a lambda higher.
TEST(RdCoder, RefinementNeverMakesTheCodingWorse) {
  const double samples = 3.0 * 64 * 48;
  auto cost = [&](const rd::Result& r, double lambda) {
    // Turns the PSNR back into squared error: 30 dB over these 9216 samples is 255^2 * 9216 /
    // 1000, about 599270. The sample count is that of the whole window.
    const double error = 255.0 * 255.0 * samples / std::pow(10.0, r.psnr / 10.0);
    return error + lambda * static_cast<double>(r.bits);
  };
  for (rd::Target target : {rd::Target::Size, rd::Target::Lambda}) {
    rd::Options o = Quick(target);
    o.bytes = 2500;
    o.lambda = 40.0;
    o.polish = 0;
    const rd::Result plain = rd::Encode(Photo(), o);
    o.polish = 6;
    const rd::Result refined = rd::Encode(Photo(), o);
    ASSERT_EQ(refined.status, rd::Status::Ok);
    EXPECT_EQ(testing::StrictDecode(refined.file).fault, "");
    if (target == rd::Target::Size) {
      EXPECT_LE(refined.file.size(), o.bytes);
      EXPECT_GE(refined.psnr, plain.psnr);
    } else {
      // The tiny allowance is for rounding, as the error has been through a logarithm and a power;
      // without it two equal codings could differ in the last digit.
      EXPECT_LE(cost(refined, o.lambda), cost(plain, o.lambda) * (1.0 + 1e-12));
    }
  }
}

// The whole sample photograph, for settings whose domain pools need more than 16-bit
// vector numbers.
const rd::Planes& WholePhoto() {
  static const rd::Planes planes = SamplePhoto(0, 0, 0, 0);
  return planes;
}

// 64-bit FNV-1a: each byte is mixed in before the multiplication, whose overflow simply wraps as
// unsigned arithmetic does. The order of the bytes matters, so moved data changes the hash too.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The coder's files, pinned: how it keeps its tables may change, its bytes may not.
TEST(RdCoder, FilesStayTheSame) {
  struct Case {
    const char* name;
    bool whole;
    rd::Options options;
    std::uint64_t hash;
  };
  // Options not named here take their defaults, so changing a default can change these hashes as
  // well as changing the coder.
  const Case cases[] = {
      {"size, defaults",
       false,
       {.target = rd::Target::Size, .bytes = 2500, .threads = 3},
       0x0352f552b3fc3a6bull},
      {"lambda, R 8 S 3, 8 candidates",
       false,
       {.target = rd::Target::Lambda,
        .lambda = 40.0,
        .range = 8,
        .step = 3,
        .threads = 3,
        .iterations = 6,
        .candidates = 8},
       0xde6b1e5c57e41f34ull},
      {"psnr 30",
       false,
       {.target = rd::Target::Psnr, .psnr = 30.0, .threads = 3, .iterations = 5, .polish = 3},
       0x0e4558fc4156c4c4ull},
      {"whole photo at 1 bpp",
       true,
       {.target = rd::Target::Size,
        .bytes = 256 * 256 / 8,
        .threads = 3,
        .iterations = 4,
        .polish = 2},
       0x4a8b64eb0406981aull},
  };
  // The list of tables ends with a null pointer, which is also what makes looking at table[1]
  // below valid. Each table has to give the same hash, so a kernel that rounds differently from
  // the others shows up here.
  for (const Kernels* const* table = RunnableKernels(); *table != nullptr; ++table) {
    SelectKernels(**table);
    for (const Case& c : cases) {
      // The whole photograph is slow on the reference table: the fastest one only.
      if (c.whole && table[1] != nullptr) continue;
      const rd::Result r = rd::Encode(c.whole ? WholePhoto() : Photo(), c.options);
      ASSERT_EQ(r.status, rd::Status::Ok) << c.name;
      EXPECT_EQ(Fnv1a(r.file), c.hash) << c.name << ", kernel table " << table - RunnableKernels()
                                       << ": " << std::hex << Fnv1a(r.file);
    }
  }
  // The selection outlasts this test, so the fastest table is put back for those that follow.
  SelectKernels(KernelPath::Fastest);
}

// Quarnel's file of the same picture with the parameter string `params`.
std::vector<std::uint8_t> QuarnelFile(const rd::Planes& planes, const char* params) {
  Picture picture;
  picture.bmpWidth = static_cast<std::uint16_t>(planes.width);
  picture.bmpHeight = static_cast<std::uint16_t>(planes.height);
  unsigned range, step, flag;
  float tolerance;
  // "[8,4,0.0005,1]" reads as range 8, step 4, tolerance 0.0005 and flag 1. The count of 4 makes
  // sure that none of them is left unset.
  EXPECT_EQ(std::sscanf(params, "[%u,%u,%f,%u]", &range, &step, &tolerance, &flag), 4);
  picture.SetGeometry(static_cast<std::uint16_t>(range), static_cast<std::uint16_t>(step),
                      tolerance);
  picture.bestMatch = static_cast<std::uint8_t>(flag);
  // Drops the messages, to keep them out of the test's output.
  picture.print = [](const char*) {};
  const std::size_t size = std::size_t{planes.width} * planes.height;
  for (unsigned c = 0; c < 3; ++c) {
    // The samples are already split into planes, so they are copied in directly instead of going
    // through a bitmap. ReleasePlanes at the end lets go of these blocks.
    picture.planes[c] = static_cast<std::uint8_t*>(platform::HeapAllocate(size));
    std::copy(planes.data[c].begin(), planes.data[c].end(), picture.planes[c]);
  }
  CodePlanes(picture, static_cast<std::uint16_t>(range));
  fif::Header h;
  h.width = picture.codedWidth;
  h.height = picture.codedHeight;
  h.range = static_cast<std::uint16_t>(range);
  h.domainStep = picture.domainStep;
  // The length comes from the bit position after coding, so it can be set only once CodePlanes has
  // run. The stream is kept in 16-bit words, hence the halved count when it is copied behind the
  // header.
  h.streamLength = fif::StreamBytesFor(picture.stream.bitPos);
  std::vector<std::uint8_t> file(fif::kHeaderSize + h.streamLength);
  fif::WriteHeader(h, file.data());
  WordsToBytes(picture.stream.Words(), h.streamLength / 2, file.data() + fif::kHeaderSize);
  picture.ReleasePlanes();
  return file;
}

TEST(RdCoder, BeatsQuarnelAtEqualSize) {
  for (const char* params : {"[8,4,0.0005,1]", "[8,2,0.0002,1]"}) {
    const auto quarnel = QuarnelFile(Photo(), params);
    const double quarnelPsnr = PsnrOf(quarnel, Photo());
    rd::Options o = Quick(rd::Target::Size);
    // The rival's file size becomes the budget, so the two pictures are compared at no more bytes
    // than it used.
    o.bytes = quarnel.size();
    const rd::Result r = rd::Encode(Photo(), o);
    ASSERT_EQ(r.status, rd::Status::Ok);
    EXPECT_LE(r.file.size(), quarnel.size());
    // A lead of 3 dB means about half the squared error, as 10^-0.3 is 0.501.
    EXPECT_GT(r.psnr, quarnelPsnr + 3.0) << params << ": " << quarnel.size() << " bytes";
  }
}

}  // namespace

}  // namespace fif
