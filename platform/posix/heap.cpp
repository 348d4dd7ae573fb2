/*
 * Allocates with malloc, in a form that returns null on failure and one that ends the process.
 */
#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>

namespace fif::platform {

void* TryHeapAllocate(std::size_t bytes) {
  // malloc(0) may return null, which HeapAllocate would take for exhaustion.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* HeapAllocate(std::size_t bytes) {
  void* block = TryHeapAllocate(bytes);
  if (block == nullptr) OutOfMemory();
  return block;
}

void HeapRelease(void* block) {
  std::free(block);
}

void OutOfMemory() {
  std::fputs("Out of memory\n", stderr);
  std::exit(2);
}

}  // namespace fif::platform
