/*
 * Records the size of heap requests into one process-wide maximum while a probe object is alive.
 * The build picks the source: sanitizer hooks, replacement malloc functions, or nothing, in which
 * case Available is false. The maximum and the switch are shared, so opening a second probe resets
 * the first, and closing either stops both.
 */
#include "fuzz/allocation_probe.h"

#include <atomic>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIF_PROBE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FIF_PROBE_ASAN 1
#endif

namespace {

std::atomic<bool> recording{false};
std::atomic<std::size_t> largest{0};

void Record(std::size_t bytes) {
  // Runs inside the allocator's own calls, so nothing here may allocate.
  if (!recording.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop also ends when another thread has stored a size at
  // least as large.
  while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
  }
}

}  // namespace

#if defined(FIF_PROBE_ASAN)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, std::size_t bytes) {
  Record(bytes);
}
void OnFree(const volatile void*) {}
// Set during static initialisation; zero means the hooks were not taken.
const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;

}  // namespace

bool fif::probe::Available() {
  return installed;
}

#elif defined(__GLIBC__)

// glibc's own entry points; every allocation of the process, the standard library's
// operator new included, comes through the definitions below.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void* malloc(std::size_t bytes) {
  Record(bytes);
  return __libc_malloc(bytes);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  Record(count * size);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t bytes) {
  Record(bytes);
  return __libc_realloc(block, bytes);
}

bool fif::probe::Available() {
  return true;
}

#else

bool fif::probe::Available() {
  return false;
}

#endif

namespace fif::probe {

LargestAllocation::LargestAllocation() {
  // Cleared before the switch goes on; the other order could wipe a request.
  largest = 0;
  recording = true;
}

LargestAllocation::~LargestAllocation() {
  recording = false;
}

std::size_t LargestAllocation::Bytes() const {
  return largest.load();
}

}  // namespace fif::probe
