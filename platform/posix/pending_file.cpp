#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/file.h"

namespace platform {

namespace {

// "<path>.XXXXXX", with the name cut short where the suffix would make it longer than
// the folder allows, so that every name that can be created can also be written.
std::string TemporaryPattern(const std::string& finalPath) {
  const std::string::size_type slash = finalPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : finalPath.substr(0, slash + 1);
  const std::string::size_type nameAt = slash == std::string::npos ? 0 : slash + 1;
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 7 ? static_cast<std::size_t>(limit) : 255;
  std::string name = finalPath.substr(nameAt);
  if (name.size() + 7 > nameMax) name.resize(nameMax - 7);
  return finalPath.substr(0, nameAt) + name + ".XXXXXX";
}

}  // namespace

bool CreateBeside(const char* finalPath, PendingFile* out) {
  std::string pattern = TemporaryPattern(finalPath);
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
