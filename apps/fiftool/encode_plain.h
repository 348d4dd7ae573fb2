#pragma once
// fiftool encode without --rd: the library's fif_encode, which makes the encoder's own
// run (encoder/encode_run.h), the one Quarnel makes: the bytes are those Quarnel writes
// for the same picture and parameters, on every core unless -j says otherwise;
// --reference takes the scalar kernels, the plain search and one thread.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/fiftool/jobs.h"
#include "apps/fiftool/raster.h"
#include "encoder/parameters.h"

namespace fif::fiftool {

struct PlainSettings {
  unsigned range = 0;  // from --range and --step: over the parameter string's R and S
  unsigned step = 0;
  bool reference = false;
  Parameters params;
};

// The parameter string ("" for the default) and --range and --step into `params`; false
// when they do not make a valid file.
bool SetParameters(const std::string& text, PlainSettings* settings);

bool EncodePlain(JobContext& context, const Raster& picture, const PlainSettings& settings,
                 std::vector<std::uint8_t>* file, std::string* result);

}  // namespace fif::fiftool
