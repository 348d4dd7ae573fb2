#pragma once
// Whole-file reading and safe writing for the tools. A written file appears complete
// or not at all: the bytes go to a new file beside it, which then replaces the target,
// so a failure never leaves a half-written output or damages an existing file.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/fiftool/raster.h"

namespace tools {

// On failure `error` says why (the system's words).
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);
bool WriteFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error);

// True when `out` names the existing file `in` (same device and inode): writing it
// would destroy the input, so the commands refuse it before any work.
bool IsSameFile(const std::string& in, const std::string& out);

// A BMP or a PNG, told apart by their first bytes. On failure `error` says what.
bool LoadPicture(const std::string& path, Raster* out, std::string* error);

}  // namespace tools
