#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/file.h"

namespace platform {
namespace {

// A name that nobody else is creating at the same moment: the process id and a
// counter, tried until CREATE_NEW finds it free.
std::string CandidateName(const char* finalPath, unsigned attempt) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.part", GetCurrentProcessId(), attempt);
  return std::string(finalPath) + suffix;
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
