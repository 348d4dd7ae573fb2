/*
 * Copies a finished file into malloc memory the caller will own, and sets the outputs only once
 * that has worked.
 */
#include "libfif/output.h"

#include <cstdlib>
#include <cstring>

#include "libfif/api.h"

namespace fif::api {

fif_status HandOut(const std::vector<std::uint8_t>& bytes, void** outData, std::size_t* outBytes,
                   fif_fault* fault) {
  // malloc(0) may return null, which would pass for a lack of memory.
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (copy == nullptr) return Report(fault, FIF_NO_MEMORY, "out of memory");
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  *outData = copy;
  *outBytes = bytes.size();
  return Ok(fault);
}

}  // namespace fif::api
