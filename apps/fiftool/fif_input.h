#pragma once
// Reading a .fif for the tools ("-" standard input), with the decoder's refusals put into
// words.
#include <cstdint>
#include <string>

#include "decoder/pod_array.h"

namespace fif::fiftool {

// Empty on success, else the fault.
std::string ReadFif(const std::string& path, PodArray<std::uint8_t>* bytes);

// "stream ends before the last record", with " (record at bit N)" where a record is
// at fault.
std::string FaultText(const char* what, std::uint64_t bit);

}  // namespace fif::fiftool
