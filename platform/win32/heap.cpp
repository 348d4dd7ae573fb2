/*
 * Allocates from the process heap, in a form that returns null on failure and one that ends the
 * process.
 */
#include "platform/heap.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace fif::platform {

void* TryHeapAllocate(std::size_t bytes) {
  return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

void* HeapAllocate(std::size_t bytes) {
  void* block = TryHeapAllocate(bytes);
  // OutOfMemory exits, so a caller of HeapAllocate never sees null.
  if (block == nullptr) OutOfMemory();
  return block;
}

void HeapRelease(void* block) {
  if (block == nullptr) return;
  HeapFree(GetProcessHeap(), 0, block);
}

void OutOfMemory() {
  std::fputs("Out of memory\n", stderr);
  std::exit(2);
}

}  // namespace fif::platform
