#include "platform/file.h"

#include <windows.h>

namespace fif::platform {
namespace {

// A File is the kernel handle itself; nullptr stands for "not opened", because
// CreateFileA reports failure as INVALID_HANDLE_VALUE and never returns a null handle.
HANDLE HandleOf(File* file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

File* OpenForReading(const char* path) {
  // Read only, shared with nobody, no security attributes, existing files only, no
  // flags, no template. A folder cannot be opened this way, so it is refused here too.
  HANDLE handle = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return reinterpret_cast<File*>(handle);
}

File* OpenRegularForReading(const char* path) {
  File* file = OpenForReading(path);
  if (file != nullptr && !IsRegular(file)) {
    Close(file);
    return nullptr;
  }
  return file;
}

bool IsRegular(File* file) {
  return GetFileType(HandleOf(file)) == FILE_TYPE_DISK;
}

bool SeekFromStart(File* file, std::uint32_t offset) {
  // With the high part given, the low part counts as unsigned: offsets of 2 GiB and
  // more stay offsets from the start instead of becoming negative moves.
  LONG high = 0;
  DWORD low = SetFilePointer(HandleOf(file), static_cast<LONG>(offset), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool ReadBytes(File* file, void* buffer, std::uint32_t size, std::uint32_t* got) {
  DWORD done = 0;
  BOOL ok = ReadFile(HandleOf(file), buffer, size, &done, nullptr);
  *got = done;
  return ok != FALSE;
}

std::int64_t FileSize(File* file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

void Close(File* file) {
  if (file == nullptr) return;
  CloseHandle(HandleOf(file));
}

}  // namespace fif::platform
