// Contrast and brightness: range ~ scale * domain + offset, sample by sample.
#include "dsp/kernels.h"
#include "dsp/square.h"

namespace fif {

bool Square::Fit(const Square& domain, double& scale, double& offset) const {
  const Kernels& k = GetKernels();
  // The dot product is only needed when the domain is not flat.
  const std::uint64_t p = domain.spread == 0.0 ? 0 : k.dot(data, domain.data, count);
  return k.fit(p, count, sum, domain.sum, domain.spread, domain.mean, &scale, &offset);
}

void Square::ApplyTo(Square& out, double scale, double offset) const {
  for (unsigned i = 0; i < count; ++i) out.data[i] = MapSample(data[i], scale, offset);
}

void Square::ApplyInPlace(double scale, double offset) {
  for (unsigned i = 0; i < count; ++i) data[i] = MapSample(data[i], scale, offset);
}

double Square::MeanSquaredError(const Square& other) const {
  std::uint64_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    const int d = static_cast<int>(data[i]) - other.data[i];
    total += static_cast<std::uint64_t>(d * d);
  }
  return static_cast<double>(total) / count;
}

}  // namespace fif
