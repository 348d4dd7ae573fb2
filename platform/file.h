#pragma once
// Synchronous read-only file access, shaped after what the bitmap loader needs:
// open an existing file exclusively for reading, position from the beginning,
// read a run of bytes, close.
#include <cstdint>

namespace platform {

struct File;

// Opens an existing file for reading; nullptr when it cannot be opened.
File* OpenForReading(const char* path);
// Positions the next read at `offset` bytes from the start of the file.
bool SeekFromStart(File* file, std::uint32_t offset);
// Reads up to `size` bytes; `*got` receives how many arrived. False on a read error.
bool ReadBytes(File* file, void* buffer, std::uint32_t size, std::uint32_t* got);
// Size of the whole file in bytes, or -1 when it cannot be told.
std::int64_t FileSize(File* file);
void Close(File* file);

}  // namespace platform
