#pragma once
// Bytes handed to the caller, in memory fif_free releases.
#include <cstdint>
#include <vector>

#include "fif/fif.h"

namespace fif::api {

fif_status HandOut(const std::vector<std::uint8_t>& bytes, void** outData, std::size_t* outBytes,
                   fif_fault* fault);

}  // namespace fif::api
