// Fuzz target: the decoder on any bytes, by both methods (see fif_oracle.h).
//
// Two passes instead of ten: every pass applies the same records, and two already
// exchange the images both ways; the mutation sweep decodes with ten. Files whose
// header is sound but promises more than 2^12 samples per plane are left out: a large
// picture costs much more per input under the sanitizers, by the same code as a small
// one. The limits are covered by the limit tests.
#include <cstddef>
#include <cstdint>

#include "format/header.h"
#include "fuzz/check.h"
#include "fuzz/fif_oracle.h"
#include "fuzz/input_file.h"

namespace fif::fuzz {

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  fif::Header header;
  if (fif::ReadHeader(data, size, &header) == fif::HeaderStatus::Ok &&
      static_cast<std::uint32_t>(header.width) * header.height > (1u << 12))
    return 0;
  static fuzz::InputFile file;
  FUZZ_CHECK_VERDICT(fuzz::CheckFifDecode(data, size, 2, &file));
  return 0;
}

}  // namespace fif::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fif::fuzz::TestOneInput(data, size);
}
