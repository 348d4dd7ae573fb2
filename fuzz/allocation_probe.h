#pragma once
// The largest single heap request made while a probe is open: lets a test show that a
// hostile header is refused before the allocation it asks for. Under AddressSanitizer
// it listens through the sanitizer's allocation hooks; with glibc otherwise it stands
// in front of malloc, calloc and realloc. Elsewhere it is not available.
#include <cstddef>

namespace fif::probe {

bool Available();

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  std::size_t Bytes() const;
};

}  // namespace fif::probe
