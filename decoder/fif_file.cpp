#include "decoder/fif_file.h"

#include <cstdint>

#include "format/format.h"
#include "format/header.h"
#include "platform/file.h"

namespace fif {
namespace {

constexpr std::uint32_t kChunk = 1u << 20;

struct Closer {
  platform::File* file;
  ~Closer() { platform::Close(file); }
};

// Reads up to `want` bytes after the `bytes->size()` already held, growing the array
// only as bytes arrive. False on a read error or a failed allocation (`*noMemory`).
bool ReadUpTo(platform::File* file, std::uint64_t want, PodArray<std::uint8_t>* bytes,
              bool* noMemory) {
  std::uint64_t size = bytes->size();
  while (size < want) {
    const std::uint64_t left = want - size;
    const auto chunk = static_cast<std::uint32_t>(left < kChunk ? left : kChunk);
    // Where size_t is 32 bits (WebAssembly) a stream near 2^32 bytes may not fit.
    if (size + chunk > SIZE_MAX || !bytes->Resize(static_cast<std::size_t>(size + chunk))) {
      *noMemory = true;
      return false;
    }
    std::uint32_t got = 0;
    if (!platform::ReadBytes(file, bytes->data() + size, chunk, &got)) return false;
    size += got;
    if (got < chunk) break;
  }
  bytes->Resize(static_cast<std::size_t>(size));  // no more than it held
  return true;
}

}  // namespace

ReadResult ReadFifFile(const char* path, PodArray<std::uint8_t>* bytes, InputKind kind) {
  platform::File* file = kind == InputKind::RegularOnly ? platform::OpenRegularForReading(path)
                                                        : platform::OpenForReading(path);
  if (file == nullptr) return ReadResult::CannotOpen;
  Closer closer{file};

  bool noMemory = false;
  bytes->Clear();
  if (!ReadUpTo(file, kHeaderSize, bytes, &noMemory))
    return noMemory ? ReadResult::NoMemory : ReadResult::CannotOpen;
  Header header;
  if (ReadHeader(bytes->data(), bytes->size(), &header) != HeaderStatus::Ok) return ReadResult::Ok;
  std::uint64_t want = kHeaderSize + std::uint64_t{header.streamLength};
  if (platform::IsRegular(file)) {
    const std::int64_t fileSize = platform::FileSize(file);
    if (fileSize >= 0 && static_cast<std::uint64_t>(fileSize) < want) return ReadResult::Ok;
    // Room for the whole stream at once: its size is known to be there.
    if (want > SIZE_MAX || !bytes->Reserve(static_cast<std::size_t>(want)))
      return ReadResult::NoMemory;
  }
  if (!ReadUpTo(file, want, bytes, &noMemory))
    return noMemory ? ReadResult::NoMemory : ReadResult::CannotOpen;
  return ReadResult::Ok;
}

}  // namespace fif
