#pragma once
// Bounded reading and safe writing for the tools ("-" is standard input). A picture is read as far
// as its header says and no further, its size held to the command's limits before its pixels are
// allocated; a pipe or standard input is read the same way. A written file appears complete or not
// at all (platform/output_file.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/fiftool/raster.h"

namespace fif::fiftool {

// On failure `error` says why (the system's words).
bool WriteFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error);

// True when `out` names the existing file `in` (same device and inode): writing it
// would destroy the input, so the commands refuse it before any work.
bool IsSameFile(const std::string& in, const std::string& out);

// A BMP, PNG, JPEG or PPM/PGM, told apart by their first byte ("-" standard input). On
// failure `error` says what; `note`, when given, receives what was left out of the
// picture (an alpha channel).
bool LoadPicture(const std::string& path, Raster* out, std::string* error,
                 const PictureLimits& limits = {}, std::string* note = nullptr);
// The same from an open file or stream (standard input, for instance), read from
// where it stands.
bool ReadPicture(std::FILE* file, Raster* out, std::string* error, const PictureLimits& limits = {},
                 std::string* note = nullptr);

// True when `a` and `b` name one existing file; never for "-".
bool SameFile(const std::string& a, const std::string& b);

}  // namespace fif::fiftool
