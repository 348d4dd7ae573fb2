/*
 * Holds the pointer to the kernel table in use and builds the sample order for early-stopping map
 * errors. GetKernels fills the pointer on first use unless a SelectKernels call has set it.
 * MapOrderOf ranks a block's eights, then passes them to ArrangeMapOrder, which lays out the
 * samples to match.
 */
#include "dsp/kernels.h"

#include <cstdint>
#include <vector>

#include "dsp/kernels_simd.h"

namespace fif {

namespace {

#if FIF_HAVE_X86_SIMD && !defined(FIF_FORCE_SCALAR)
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

const Kernels& FastestKernels() {
#if defined(FIF_FORCE_SCALAR) || !FIF_HAVE_X86_SIMD
  return ScalarKernels();
#else
  return HasAvx2() ? Avx2Kernels() : Sse2Kernels();
#endif
}

const Kernels* active = nullptr;

}  // namespace

const Kernels& GetKernels() {
  if (active == nullptr) active = &FastestKernels();
  return *active;
}

// Fastest still gives the scalar table in a build with FIF_FORCE_SCALAR.
void SelectKernels(KernelPath path) {
  active = path == KernelPath::Scalar ? &ScalarKernels() : &FastestKernels();
}

// Only the address is kept, so the table must outlive its use.
void SelectKernels(const Kernels& table) {
  active = &table;
}

// With eights {8, 0} the output holds samples 8-11, 0-3, 12-15, 4-7. The result points into both
// caller arrays, which must outlive it.
MapOrder ArrangeMapOrder(const std::uint8_t* range, unsigned count, const std::uint16_t* eights,
                         std::int16_t* arranged) {
  for (unsigned c = 0; c + 16 <= count; c += 16) {
    const std::uint8_t* a = range + eights[c / 8];
    const std::uint8_t* b = range + eights[c / 8 + 1];
    for (unsigned i = 0; i < 4; ++i) {
      arranged[c + i] = a[i];
      arranged[c + 4 + i] = b[i];
      arranged[c + 8 + i] = a[4 + i];
      arranged[c + 12 + i] = b[4 + i];
    }
  }
  return {eights, arranged};
}

MapOrder MapOrderOf(const std::uint8_t* range, unsigned count, std::uint16_t* eights,
                    std::int16_t* arranged) {
  std::uint64_t sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += range[i];
  // n times each sample's distance from the mean, in exact integers.
  const auto n = static_cast<std::int64_t>(count);
  const auto total = static_cast<std::int64_t>(sum);
  const unsigned parts = count / 8;
  // Room for 256 samples; larger blocks take the vector.
  std::uint64_t local[32];
  std::vector<std::uint64_t> more(parts > 32 ? parts : 0);
  std::uint64_t* spread = parts > 32 ? more.data() : local;
  for (unsigned c = 0; c < parts; ++c) {
    std::uint64_t q = 0;
    for (unsigned i = 8 * c; i < 8 * c + 8; ++i) {
      // Scaling by n avoids a division. With fifteen samples of 10 and one of 26, total is 176 and
      // d is -16 or 240, so the eight holding 26 scores 59392 against 2048 and goes first.
      const std::int64_t d = n * range[i] - total;
      q += static_cast<std::uint64_t>(d * d);
    }
    // Insertion in place, after every eight of at least its spread: stable, and quick
    // for the 32 eights of the largest blocks a search mostly maps.
    unsigned at = c;
    for (; at > 0 && spread[at - 1] < q; --at) {
      spread[at] = spread[at - 1];
      eights[at] = eights[at - 1];
    }
    spread[at] = q;
    eights[at] = static_cast<std::uint16_t>(8 * c);
  }
  return ArrangeMapOrder(range, count, eights, arranged);
}

const Kernels* const* RunnableKernels() {
  // At most three tables are entered, so the last place stays null and ends the list.
  static const Kernels* list[4] = {};
  if (list[0] == nullptr) {
    unsigned n = 0;
    list[n++] = &ScalarKernels();
#if FIF_HAVE_X86_SIMD
    list[n++] = &Sse2Kernels();
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) list[n++] = &Avx2Kernels();
#endif
  }
  return list;
}

}  // namespace fif
