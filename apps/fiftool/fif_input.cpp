/*
 * Puts the results of reading and decoding a .fif into words for error messages: success is an
 * empty string, and a missing fault text gets a general one.
 */
#include "apps/fiftool/fif_input.h"

#include "decoder/decoder.h"
#include "decoder/fif_file.h"

namespace fif::fiftool {

std::string ReadFif(const std::string& path, PodArray<std::uint8_t>* bytes) {
  switch (fif::ReadFifFile(path == "-" ? "/dev/stdin" : path.c_str(), bytes)) {
    case fif::ReadResult::Ok:
      return {};
    case fif::ReadResult::CannotOpen:
      return "cannot open the file";
    case fif::ReadResult::NoMemory:
      break;
  }
  return "out of memory";
}

std::string FaultText(const char* what, std::uint64_t bit) {
  std::string text = what != nullptr ? what : "unreadable file";
  // Bit 0 is a real position, as in "code 3 (record at bit 0)", so a separate value marks its
  // absence.
  if (bit != kNoFaultBit) text += " (record at bit " + std::to_string(bit) + ")";
  return text;
}

}  // namespace fif::fiftool
