#pragma once
// The rate-distortion coder: a picture in, the bytes of an ordinary file of the format
// out. Each iteration searches every node against a domain source, decides the
// quadtree for the asked target, rebuilds the picture exactly as the decoder does, and
// blends the image the decoder's last pass reads into the next domain source; the
// iteration with the best true outcome is kept. Does no I/O.
#include "rd/options.h"

namespace fif::rd {

Result Encode(const Planes& picture, const Options& options);

// Pooled PSNR (peak 255) of a squared error over `samples` samples; 999 when exact.
double Psnr(double squaredError, double samples);

}  // namespace fif::rd
