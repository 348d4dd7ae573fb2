#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file.h"

namespace platform {
namespace {

constexpr std::size_t kMaxComponent = 255;  // characters of one name in a folder

// A name that nobody else is creating at the same moment: the process id and a
// counter, tried until CREATE_NEW finds it free. It is "<path>.<pid>-<n>.part" unless
// that name or the whole path would be too long for the ANSI file functions, where a
// short name in the same folder serves, so that every path that can be written can
// also be written through a temporary file.
std::string CandidateName(const char* finalPath, unsigned attempt) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.part", GetCurrentProcessId(), attempt);
  const std::string path(finalPath);
  const std::string::size_type cut = path.find_last_of("\\/:");
  const std::size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
  char full[MAX_PATH];
  const DWORD fullLength = GetFullPathNameA(finalPath, MAX_PATH, full, nullptr);
  const bool fits = fullLength != 0 && fullLength + std::strlen(suffix) < MAX_PATH &&
                    path.size() - nameAt + std::strlen(suffix) <= kMaxComponent;
  if (fits) return path + suffix;
  return path.substr(0, nameAt) + "~" + (suffix + 1);
}

}  // namespace

bool CreateBeside(const char* finalPath, PendingFile* out) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = CandidateName(finalPath, attempt);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr) {
      if (fd < 0)
        CloseHandle(handle);
      else
        _close(fd);
      DeleteFileA(name.c_str());
      return false;
    }
    out->stream = stream;
    out->tempPath = name;
    out->finalPath = finalPath;
    return true;
  }
  return false;
}

bool Commit(PendingFile* file) {
  bool ok = std::fflush(file->stream) == 0 &&
            FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file->stream))));
  ok = std::fclose(file->stream) == 0 && ok;
  file->stream = nullptr;
  // One step from the complete temporary file to the destination, replacing what was
  // there only now that the new file is whole.
  if (ok) {
    ok = MoveFileExA(file->tempPath.c_str(), file->finalPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!ok) DeleteFileA(file->tempPath.c_str());
  return ok;
}

void Discard(PendingFile* file) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  DeleteFileA(file->tempPath.c_str());
}

}  // namespace platform
