#include "decoder/fif_file.h"

#include "format/format.h"
#include "platform/file.h"

namespace fif {
namespace {

struct Closer {
  platform::File* file;
  ~Closer() { platform::Close(file); }
};

std::uint32_t StreamLengthField(const std::uint8_t* header) {
  const std::uint8_t* at = header + kOffsetStreamLength;
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace

ReadResult ReadFifFile(const char* path, PodArray<std::uint8_t>* bytes) {
  platform::File* file = platform::OpenForReading(path);
  if (file == nullptr) return ReadResult::CannotOpen;
  Closer closer{file};

  std::uint32_t got = 0;
  if (!bytes->Resize(kHeaderSize)) return ReadResult::NoMemory;
  if (!platform::ReadBytes(file, bytes->data(), kHeaderSize, &got)) return ReadResult::CannotOpen;
  std::uint64_t want = got < kHeaderSize ? got : kHeaderSize + StreamLengthField(bytes->data());
  const std::int64_t fileSize = platform::FileSize(file);
  if (fileSize >= 0 && static_cast<std::uint64_t>(fileSize) < want)
    want = static_cast<std::uint64_t>(fileSize);
  if (want < got) want = got;

  std::uint64_t size = got;
  if (!bytes->Resize(want)) return ReadResult::NoMemory;
  while (size < want) {
    const std::uint64_t left = want - size;
    const auto chunk = static_cast<std::uint32_t>(left < (1u << 30) ? left : (1u << 30));
    if (!platform::ReadBytes(file, bytes->data() + size, chunk, &got))
      return ReadResult::CannotOpen;
    size += got;
    if (got < chunk) break;
  }
  bytes->Resize(size);
  return ReadResult::Ok;
}

}  // namespace fif
