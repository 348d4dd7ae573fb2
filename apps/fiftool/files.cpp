#include "apps/fiftool/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/png_io.h"
#include "platform/output_file.h"

namespace tools {
namespace {

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

bool IsPng(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = "is a directory";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  FileCloser closer{f};
  bytes->clear();
  std::uint8_t chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  if (std::ferror(f)) {
    *error = "read error";
    return false;
  }
  return true;
}

bool WriteFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error) {
  return platform::WriteOutputFile(path.c_str(), bytes.data(), bytes.size(), error);
}

bool IsSameFile(const std::string& in, const std::string& out) {
  return platform::SameFile(in.c_str(), out.c_str());
}

bool LoadPicture(const std::string& path, Raster* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  std::string detail;
  const char* fault = "not a BMP or PNG picture";
  if (IsPng(bytes))
    fault = ParsePng(bytes.data(), bytes.size(), out, &detail);
  else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
    fault = ParseBmp(bytes.data(), bytes.size(), out);
  if (fault == nullptr) return true;
  *error = detail.empty() ? fault : std::string(fault) + " (" + detail + ")";
  return false;
}

}  // namespace tools
