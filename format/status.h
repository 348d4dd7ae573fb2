#pragma once
// How the libraries say why something failed: a status of the operation's own enum for
// the caller to act on, and a Fault that describes it.
#include <cstdint>

namespace fif {

inline constexpr std::uint64_t kNoFaultBit = ~std::uint64_t{0};

// A fixed English description (null when nothing failed) and, for a faulty record, the
// bit position where it starts.
struct Fault {
  const char* what = nullptr;
  std::uint64_t bit = kNoFaultBit;
};

}  // namespace fif
