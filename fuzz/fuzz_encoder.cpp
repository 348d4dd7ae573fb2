// Fuzz target: the encoder on tiny pictures with any parameters. The input chooses
// R (1..16), the domain step, the tolerance (any float, NaN and infinities included:
// the command line scans it with %f), the search mode, a size of 1..20 x 1..20 and the
// stored pixel bytes, padding included. The planes are coded in-process as Quarnel
// codes them, and the stream must hold exactly the records of the grammar, with
// every Match inside the domain grid; the file must decode, and where it holds no
// Match at all (only Flat and Split records), decode to exactly the coded planes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder/decoder.h"
#include "encoder/coding_run.h"
#include "encoder/picture.h"
#include "format/bits.h"
#include "format/header.h"
#include "fuzz/check.h"
#include "fuzz/stream_walk.h"
#include "platform/heap.h"

namespace fif::fuzz {
namespace {

struct Choice {
  std::uint16_t range, step;
  float tolerance;
  bool bestMatch;
  std::uint16_t width, height;
};

Choice Choose(const std::uint8_t* data, std::size_t size) {
  std::uint8_t b[9] = {};
  std::memcpy(b, data, size < sizeof b ? size : sizeof b);
  Choice c;
  c.range = static_cast<std::uint16_t>(1u << (b[0] % 5));
  // Mostly small steps, which give domain grids on tiny pictures; sometimes any.
  c.step = static_cast<std::uint16_t>(b[1] & 0x80 ? (b[1] == 0x80 ? 1 : b[1]) : 1 + (b[1] & 7));
  std::memcpy(&c.tolerance, b + 2, sizeof c.tolerance);
  c.bestMatch = (b[6] & 1) != 0;
  c.width = static_cast<std::uint16_t>(1 + b[7] % 20);
  c.height = static_cast<std::uint16_t>(1 + b[8] % 20);
  return c;
}

void Quiet(const char*) {}

}  // namespace

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  // The progress lines go to standard output; the fuzzer reports on standard error.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  const Choice c = Choose(data, size);
  const std::size_t skip = size < 9 ? size : 9;
  const std::uint8_t* pixelsIn = data + skip;
  const std::size_t pixelsInSize = size - skip;

  Picture picture;
  picture.print = Quiet;
  picture.bestMatch = c.bestMatch ? 1 : 0;
  picture.bmpWidth = c.width;
  picture.bmpHeight = c.height;
  picture.rowPadding = static_cast<std::uint8_t>(c.width % 4);
  picture.pixelBytes = (3u * c.width + picture.rowPadding) * c.height;
  picture.pixels = static_cast<std::uint8_t*>(platform::HeapAllocate(picture.pixelBytes));
  for (std::uint32_t i = 0; i < picture.pixelBytes; ++i)
    picture.pixels[i] = pixelsInSize == 0 ? 0 : pixelsIn[i % pixelsInSize];

  // A picture smaller than R codes as an empty one, as Quarnel codes it.
  picture.SetGeometry(c.range, c.step, static_cast<double>(c.tolerance));
  FUZZ_CHECK(picture.MakePlanes());
  CodePlanes(picture, c.range);

  fif::Header header;
  header.width = picture.codedWidth;
  header.height = picture.codedHeight;
  header.range = c.range;
  header.domainStep = picture.domainStep;
  header.streamLength = fif::StreamBytesFor(picture.stream.bitPos);
  const fuzz::WalkResult walk =
      fuzz::WalkStream(picture.stream.Words(), picture.stream.UsedWords(), header);
  FUZZ_CHECK_VERDICT(walk.fault);
  FUZZ_CHECK(walk.bits == picture.stream.bitPos);
  // Every bit after the last record, to the end of its word, is zero.
  const std::uint32_t tail = (16 - picture.stream.bitPos % 16) % 16;
  FUZZ_CHECK(GetBits(picture.stream.Words(), picture.stream.UsedWords(), picture.stream.bitPos,
                     tail) == 0);

  const std::vector<std::uint8_t> file =
      FileBytes(header, picture.stream.Words(), picture.stream.UsedWords());
  DibImage* decoded = nullptr;
  FUZZ_CHECK(DecodeBytes(file.data(), file.size(), DecodeOptions{}, &decoded) == DecodeStatus::Ok);
  const OwnedImage image(decoded);
  FUZZ_CHECK(image->width == header.width && image->height == header.height);
  if (walk.matches == 0) {
    for (std::size_t y = 0; y < image->height; ++y) {
      const std::uint8_t* row = image->pixels + y * image->Stride();
      for (std::size_t x = 0; x < image->width; ++x)
        for (int p = 0; p < 3; ++p)
          FUZZ_CHECK(row[3 * x + 2 - p] == picture.planes[p][y * image->width + x]);
    }
  }
  picture.ReleasePlanes();
  return 0;
}

}  // namespace fif::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fif::fuzz::TestOneInput(data, size);
}
