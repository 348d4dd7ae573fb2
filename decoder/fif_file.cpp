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

// Reads up to `want` bytes after the `*size` already held, growing the buffer only as
// bytes arrive: `room(bytes)` makes room for that many in all (false when the heap
// refuses) and `at()` is where they start. False on a read error or a failed
// allocation (`*noMemory`).
template <typename Room, typename At>
bool ReadUpTo(platform::File* file, std::uint64_t want, std::uint64_t* size, Room room, At at,
              bool* noMemory) {
  while (*size < want) {
    const std::uint64_t left = want - *size;
    const auto chunk = static_cast<std::uint32_t>(left < kChunk ? left : kChunk);
    // Where size_t is 32 bits (WebAssembly) a stream near 2^32 bytes may not fit.
    if (*size + chunk > SIZE_MAX || !room(*size + chunk)) {
      *noMemory = true;
      return false;
    }
    std::uint32_t got = 0;
    if (!platform::ReadBytes(file, at() + *size, chunk, &got)) return false;
    *size += got;
    if (got < chunk) break;
  }
  return true;
}

platform::File* Open(const char* path, InputKind kind) {
  return kind == InputKind::RegularOnly ? platform::OpenRegularForReading(path)
                                        : platform::OpenForReading(path);
}

// The stream length the header announces, or false where the decoder refuses the header
// or a regular file ends before the stream does: it is then refused from the header
// alone, before anything of N's size is allocated.
bool StreamToRead(platform::File* file, const std::uint8_t* head, std::size_t headSize,
                  std::uint64_t* length) {
  Header header;
  if (ReadHeader(head, headSize, &header) != HeaderStatus::Ok) return false;
  *length = header.streamLength;
  if (!platform::IsRegular(file)) return true;
  const std::int64_t fileSize = platform::FileSize(file);
  return fileSize < 0 || static_cast<std::uint64_t>(fileSize) >= kHeaderSize + *length;
}

}  // namespace

ReadResult ReadFifFile(const char* path, PodArray<std::uint8_t>* bytes, InputKind kind) {
  platform::File* file = Open(path, kind);
  if (file == nullptr) return ReadResult::CannotOpen;
  Closer closer{file};

  bool noMemory = false;
  bytes->Clear();
  std::uint64_t size = 0;
  auto room = [&](std::uint64_t n) { return bytes->Resize(static_cast<std::size_t>(n)); };
  auto at = [&] { return bytes->data(); };
  const bool read = ReadUpTo(file, kHeaderSize, &size, room, at, &noMemory);
  bytes->Resize(static_cast<std::size_t>(size));  // no more than it held
  if (!read) return noMemory ? ReadResult::NoMemory : ReadResult::CannotOpen;
  std::uint64_t length = 0;
  if (!StreamToRead(file, bytes->data(), bytes->size(), &length)) return ReadResult::Ok;
  const std::uint64_t want = kHeaderSize + length;
  // A regular file has the whole stream: room for it at once.
  if (platform::IsRegular(file) &&
      (want > SIZE_MAX || !bytes->Reserve(static_cast<std::size_t>(want))))
    return ReadResult::NoMemory;
  const bool whole = ReadUpTo(file, want, &size, room, at, &noMemory);
  bytes->Resize(static_cast<std::size_t>(size));
  if (!whole) return noMemory ? ReadResult::NoMemory : ReadResult::CannotOpen;
  return ReadResult::Ok;
}

ReadResult ReadFifFile(const char* path, FileImage* image, InputKind kind) {
  platform::File* file = Open(path, kind);
  if (file == nullptr) return ReadResult::CannotOpen;
  Closer closer{file};

  image->headSize = 0;
  image->streamBytes = 0;
  image->words.Clear();
  std::uint32_t got = 0;
  if (!platform::ReadBytes(file, image->head, kHeaderSize, &got)) return ReadResult::CannotOpen;
  image->headSize = got;
  std::uint64_t length = 0;
  if (!StreamToRead(file, image->head, image->headSize, &length)) return ReadResult::Ok;
  // The words the decoder will keep, the spare one included, so the stream lands where
  // it stays; a regular file has the whole stream, so they are made at once.
  auto room = [&](std::uint64_t n) {
    return WordsFor(n) <= SIZE_MAX / 2 &&
           image->words.Resize(static_cast<std::size_t>(WordsFor(n)));
  };
  if (platform::IsRegular(file) &&
      (WordsFor(length) > SIZE_MAX / 2 ||
       !image->words.Reserve(static_cast<std::size_t>(WordsFor(length)))))
    return ReadResult::NoMemory;
  bool noMemory = false;
  std::uint64_t size = 0;
  const bool read = ReadUpTo(
      file, length, &size, room, [&] { return image->StreamBytes(); }, &noMemory);
  image->streamBytes = size;
  if (!read) return noMemory ? ReadResult::NoMemory : ReadResult::CannotOpen;
  return ReadResult::Ok;
}

ReadResult MeasureFifFile(const char* path, FileImage* image) {
  platform::File* file = Open(path, InputKind::Any);
  if (file == nullptr) return ReadResult::CannotOpen;
  Closer closer{file};

  image->words.Clear();
  image->headSize = 0;
  image->streamBytes = 0;
  std::uint32_t got = 0;
  if (!platform::ReadBytes(file, image->head, kHeaderSize, &got)) return ReadResult::CannotOpen;
  image->headSize = got;
  Header header;
  if (ReadHeader(image->head, image->headSize, &header) != HeaderStatus::Ok) return ReadResult::Ok;
  const std::uint64_t length = header.streamLength;
  if (platform::IsRegular(file)) {
    const std::int64_t size = platform::FileSize(file);
    const std::uint64_t after = size > static_cast<std::int64_t>(kHeaderSize)
                                    ? static_cast<std::uint64_t>(size) - kHeaderSize
                                    : 0;
    image->streamBytes = after < length ? after : length;
    return ReadResult::Ok;
  }
  // A pipe or device is read through up to N, one chunk at a time, and counted.
  PodArray<std::uint8_t> chunk;
  if (!chunk.Resize(kChunk)) return ReadResult::NoMemory;
  while (image->streamBytes < length) {
    const std::uint64_t left = length - image->streamBytes;
    const auto want = static_cast<std::uint32_t>(left < kChunk ? left : kChunk);
    if (!platform::ReadBytes(file, chunk.data(), want, &got)) return ReadResult::CannotOpen;
    image->streamBytes += got;
    if (got < want) break;
  }
  return ReadResult::Ok;
}

}  // namespace fif
