#pragma once
// fiftool encode --rd: the library's rate-distortion coder (fif_encode_rd), an ordinary
// file of the format chosen for the best picture per byte.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/fiftool/jobs.h"
#include "apps/fiftool/raster.h"
#include "fif/fif.h"

namespace fif::fiftool {

struct RdSettings {
  RdSettings() { fif_rd_options_init(&options); }
  bool on = false;
  bool verbose = false;
  int targets = 0;         // --lambda, --size, --bpp, --psnr given
  double size = 0.0;       // --size, whole bytes
  fif_rd_options options;  // range 0: the one that crops least (crop.h)
};

bool EncodeRd(JobContext& context, const Raster& picture, const RdSettings& settings,
              std::vector<std::uint8_t>* file, std::string* result);

}  // namespace fif::fiftool
