#pragma once
// What the entry points of the C API share: struct size checks, the fault, the kernel
// table set up once, and turning a C++ failure into a status.
#include <cstdint>
#include <cstring>
#include <new>

#include "fif/fif.h"

namespace fif::api {

// Sets up what the core shares between threads (the kernel table), once.
void Prepare();

// Fills `fault` (when given) and returns `status`. `bit` is where in the stream.
fif_status Report(fif_fault* fault, fif_status status, const char* what,
                  std::uint64_t bit = FIF_NO_BIT, std::uint64_t minBytes = 0);

inline fif_status Ok(fif_fault* fault) {
  return Report(fault, FIF_OK, "");
}

// A struct of the caller's is usable when its size covers this version's fields.
template <typename T>
bool Sized(const T* s) {
  return s != nullptr && s->size >= sizeof(T);
}

// The caller's options over the defaults; false when `given` is too small. A struct
// compiled before fields were added at the end (at least `firstVersion` bytes) keeps the
// defaults of the fields it does not have.
template <typename T>
bool ReadOptions(const T* given, T* out, std::size_t firstVersion = sizeof(T)) {
  if (given == nullptr) return true;
  if (given->size < firstVersion) return false;
  std::memcpy(out, given, given->size < sizeof(T) ? given->size : sizeof(T));
  out->size = sizeof(T);
  return true;
}

// Runs `body` (returning fif_status) with allocation failures reported as such.
template <typename F>
fif_status Guarded(fif_fault* fault, F&& body) {
  try {
    Prepare();
    return body();
  } catch (const std::bad_alloc&) {
    return Report(fault, FIF_NO_MEMORY, "out of memory");
  } catch (...) {
    return Report(fault, FIF_NO_MEMORY, "internal failure");
  }
}

}  // namespace fif::api
