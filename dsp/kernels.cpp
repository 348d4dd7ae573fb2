#include "dsp/kernels.h"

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

void SelectKernels(KernelPath path) {
  active = path == KernelPath::Scalar ? &ScalarKernels() : &FastestKernels();
}

void SelectKernels(const Kernels& table) {
  active = &table;
}

const Kernels* const* RunnableKernels() {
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
