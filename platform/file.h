#pragma once
// Synchronous read-only file access, shaped after what the bitmap loader needs:
// open an existing file exclusively for reading, position from the beginning,
// read a run of bytes, close.
#include <cstdint>

namespace fif::platform {

struct File;

// Opens an existing file for reading; nullptr when it cannot be opened. A FIFO or
// device is opened too (and a FIFO's open waits for its writer), for readers that take
// a stream in bounded chunks.
File* OpenForReading(const char* path);
// The same for a reader that needs a regular file (a viewer): a FIFO, device or socket
// is refused at once, without blocking (nullptr).
File* OpenRegularForReading(const char* path);
// True when the file is a regular file, whose FileSize can be trusted.
bool IsRegular(File* file);
// Positions the next read at `offset` bytes from the start of the file.
bool SeekFromStart(File* file, std::uint32_t offset);
// Reads up to `size` bytes; `*got` receives how many arrived. False on a read error.
bool ReadBytes(File* file, void* buffer, std::uint32_t size, std::uint32_t* got);
// Size of the whole file in bytes, or -1 when it cannot be told.
std::int64_t FileSize(File* file);
void Close(File* file);

}  // namespace fif::platform
