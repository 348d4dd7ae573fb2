// Contrast and brightness: range ~ scale * domain + offset, sample by sample.
#include "dsp/kernels.h"
#include "dsp/square.h"

namespace fif {

void Square::ApplyInPlace(double scale, double offset) {
  for (unsigned i = 0; i < count; ++i) data[i] = MapSample(data[i], scale, offset);
}

}  // namespace fif
