/*
 * Turns a path or an open stream into a Raster, and passes the writing and comparing of files on
 * to the platform layer. LoadPicture only settles where the bytes come from; ReadPicture then
 * looks at one byte and hands the stream to the matching reader. BMP bytes are gathered here
 * through ReadUpTo and Skip, while the other readers take the stream itself. A reader answers with
 * null or a fault text, which ReadPicture makes into the caller's error string.
 */
#include "apps/fiftool/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/jpeg_io.h"
#include "apps/fiftool/png_io.h"
#include "apps/fiftool/ppm_io.h"
#include "platform/output_file.h"

namespace fif::fiftool {
namespace {

constexpr const char kNotAPicture[] = "not a BMP, PNG, JPEG or PPM picture";

// The most a buffer grows ahead of its data: a header claiming 3 GiB over a 10-byte file costs one
// step of 1 MiB before the short read ends the loop.
constexpr std::size_t kChunk = std::size_t{1} << 20;

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr && file != stdin) std::fclose(file);
  }
};

// Appends up to `count` bytes to `bytes`, growing it only as they arrive, so that a
// header that claims more than the file holds costs only what the file holds.
std::uint64_t ReadUpTo(std::FILE* file, std::uint64_t count, std::vector<std::uint8_t>* bytes) {
  std::uint64_t done = 0;
  while (done < count) {
    const std::size_t part =
        count - done < kChunk ? static_cast<std::size_t>(count - done) : kChunk;
    const std::size_t at = bytes->size();
    bytes->resize(at + part);
    const std::size_t got = std::fread(bytes->data() + at, 1, part, file);
    // Drops the part fread did not fill, so the vector's size counts only bytes that really came;
    // ReadBmp relies on this to detect a short file.
    bytes->resize(at + got);
    done += got;
    if (got < part) break;
  }
  return done;
}

// Skips `count` bytes without keeping them.
bool Skip(std::FILE* file, std::uint64_t count) {
  // Reads instead of seeking, because a pipe cannot seek.
  std::uint8_t scratch[1 << 16];
  while (count > 0) {
    const std::size_t part =
        count < sizeof scratch ? static_cast<std::size_t>(count) : sizeof scratch;
    if (std::fread(scratch, 1, part, file) != part) return false;
    count -= part;
  }
  return true;
}

// The headers, then only the pixel array they describe.
const char* ReadBmp(std::FILE* file, Raster* out, const PictureLimits& limits) {
  std::vector<std::uint8_t> bytes;
  ReadUpTo(file, kBmpHeaderBytes, &bytes);
  // ReadPicture has already matched the 'B'; the size test must come first, or a one-byte file
  // would be indexed past its end.
  if (bytes.size() < 2 || bytes[1] != 'M') return kNotAPicture;
  BmpLayout layout;
  if (const char* fault = ParseBmpHeader(bytes.data(), bytes.size(), limits, &layout)) return fault;
  const std::uint64_t need = layout.PixelBytes();
  std::vector<std::uint8_t> pixels;
  // With 100 bytes read and an offset of 54, the last 46 are already pixels and only the rest of
  // `need` is still to be read.
  if (layout.offset < bytes.size()) {
    // The pixel array starts inside the headers already read.
    pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(layout.offset), bytes.end());
    // A tiny picture can end before the bytes read do; untrimmed, the unsigned `need -
    // pixels.size()` below would wrap to a huge count.
    if (pixels.size() > need) pixels.resize(static_cast<std::size_t>(need));
  } else if (need > 0 && !Skip(file, layout.offset - bytes.size())) {
    return "BMP pixel data cut short";
  }
  ReadUpTo(file, need - pixels.size(), &pixels);
  if (pixels.size() < need) return "BMP pixel data cut short";
  CopyBmpRows(layout, pixels.data(), out);
  return nullptr;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error) {
  platform::OutputFault fault;
  if (platform::WriteOutputFile(path.c_str(), bytes.data(), bytes.size(), &fault) ==
      platform::OutputStatus::Ok)
    return true;
  if (error != nullptr) *error = fault.what;
  return false;
}

bool IsSameFile(const std::string& in, const std::string& out) {
  return platform::SameFile(in.c_str(), out.c_str());
}

bool ReadPicture(std::FILE* file, Raster* out, std::string* error, const PictureLimits& limits,
                 std::string* note) {
  // One byte tells the formats apart; it goes back for the reader, so that a pipe is
  // read from its start too.
  const int first = std::getc(file);
  if (first == EOF && std::ferror(file)) {
    *error = "read error";
    return false;
  }
  std::string detail;
  bool alpha = false;
  const char* fault = kNotAPicture;
  // C guarantees only one pushed-back character, so the choice of format has to rest on a single
  // byte.
  if (first != EOF) std::ungetc(first, file);
  if (first == 0x89)
    fault = ReadPng(file, out, &detail, limits, &alpha);
  else if (first == 'B')
    fault = ReadBmp(file, out, limits);
  else if (first == 0xFF)
    fault = ReadJpeg(file, out, &detail, limits);
  else if (first == 'P')
    fault = ReadPnm(file, out, limits);
  if (fault == nullptr) {
    if (alpha && note != nullptr) *note = "the alpha channel is left out";
    return true;
  }
  // A failing read looks like short data to a reader, so the stream's own error state replaces a
  // text such as "BMP pixel data cut short".
  if (std::ferror(file)) fault = "read error";
  *error = detail.empty() ? fault : std::string(fault) + " (" + detail + ")";
  return false;
}

bool LoadPicture(const std::string& path, Raster* out, std::string* error,
                 const PictureLimits& limits, std::string* note) {
  if (path == "-") return ReadPicture(stdin, out, error, limits, note);
  std::error_code ec;
  // On Linux fopen can open a directory for reading and fail only at the first read, so it is
  // caught here. If the query itself fails, fopen below gives the reason.
  if (std::filesystem::is_directory(path, ec)) {
    *error = "is a directory";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const FileCloser closer{f};
  return ReadPicture(f, out, error, limits, note);
}

bool SameFile(const std::string& a, const std::string& b) {
  // The '-' tests come first, so the platform is not asked about a file that happens to bear that
  // name.
  return a != "-" && b != "-" && platform::SameFile(a.c_str(), b.c_str());
}

}  // namespace fif::fiftool
