#pragma once
// The process heap. Every owned buffer of the codec comes from here and goes back
// here exactly once. Allocation failure of these small, bounded buffers ends the
// program with a message (see OutOfMemory); large buffers whose size comes from
// outside input use TryHeapAllocate and report the failure themselves.
#include <cstddef>
#include <memory>

namespace fif::platform {

// Returns nullptr when the heap cannot satisfy the request.
void* TryHeapAllocate(std::size_t bytes);
// Never returns nullptr: on failure the program ends with exit code 2.
void* HeapAllocate(std::size_t bytes);
void HeapRelease(void* block);
[[noreturn]] void OutOfMemory();

// A heap block that goes back to the heap when its owner ends.
struct HeapDeleter {
  void operator()(void* block) const { HeapRelease(block); }
};
template <typename T>
using HeapBuffer = std::unique_ptr<T[], HeapDeleter>;

}  // namespace fif::platform
