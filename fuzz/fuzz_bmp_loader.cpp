// Fuzz target: the bitmap loader on any bytes (see bmp_oracle.h for what must hold).
//
// Pictures whose pixel array would pass 256 KiB are left out: the loader takes them by
// the same code as small ones, but allocating and zero-filling up to 192 MiB for each
// such input would slow the search a hundredfold. The limits themselves are covered by
// the loader's tests and the mutation sweep.
#include <cstddef>
#include <cstdint>

#include "format/byte_order.h"
#include "format/format.h"
#include "fuzz/bmp_oracle.h"
#include "fuzz/check.h"
#include "fuzz/input_file.h"

namespace fif::fuzz {
namespace {

constexpr std::uint64_t kLargestPixelArray = 256 * 1024;

// The pixel array the loader would allocate; 0 when the header is short or the size
// is refused (those inputs are kept: they exercise the refusals).
std::uint64_t AllocatedPixelBytes(const std::uint8_t* data, std::size_t size) {
  if (size < 26) return 0;
  const std::uint64_t w = LoadLe32(data + 18);
  const std::uint64_t h = LoadLe32(data + 22);
  if (w > fif::kMaxWidth || h > fif::kMaxHeight || w * h > fif::kMaxSamples) return 0;
  return (3 * w + w % 4) * h;
}

}  // namespace

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  if (AllocatedPixelBytes(data, size) > kLargestPixelArray) return 0;
  static fuzz::InputFile file;
  FUZZ_CHECK_VERDICT(fuzz::CheckBmpLoad(data, size, file));
  return 0;
}

}  // namespace fif::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fif::fuzz::TestOneInput(data, size);
}
