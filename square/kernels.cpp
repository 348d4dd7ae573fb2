#include "square/kernels.h"

namespace {

const Kernels& FastestKernels() {
#if defined(FIF_FORCE_SCALAR)
  return ScalarKernels();
#else
  // Faster variants register here as they are added; each is tested equal to the
  // scalar reference.
  return ScalarKernels();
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
