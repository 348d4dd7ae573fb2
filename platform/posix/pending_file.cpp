#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/file.h"

namespace platform {

bool CreateBeside(const char* finalPath, PendingFile* out) {
  std::string pattern = std::string(finalPath) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  // mkstemp creates the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    ::unlink(name.data());
    return false;
  }
  out->stream = stream;
  out->tempPath = name.data();
  out->finalPath = finalPath;
  return true;
}

bool Commit(PendingFile* file) {
  bool ok = std::fflush(file->stream) == 0 && ::fsync(::fileno(file->stream)) == 0;
  ok = std::fclose(file->stream) == 0 && ok;
  file->stream = nullptr;
  if (ok) ok = std::rename(file->tempPath.c_str(), file->finalPath.c_str()) == 0;
  if (!ok) ::unlink(file->tempPath.c_str());
  return ok;
}

void Discard(PendingFile* file) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  ::unlink(file->tempPath.c_str());
}

}  // namespace platform
