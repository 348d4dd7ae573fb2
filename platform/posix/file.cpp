#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fif::platform {

struct File {
  int fd;
};

File* OpenForReading(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  // Directories open fine on POSIX but are not files to read.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return new File{fd};
}

File* OpenRegularForReading(const char* path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before fstat can tell what
  // it is. A regular file is then read in the ordinary blocking way.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  return new File{fd};
}

bool IsRegular(File* file) {
  struct stat info;
  return ::fstat(file->fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool SeekFromStart(File* file, std::uint32_t offset) {
  return ::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

bool ReadBytes(File* file, void* buffer, std::uint32_t size, std::uint32_t* got) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  // One logical read; the loop only absorbs short reads the kernel may return.
  while (done < size) {
    ssize_t n = ::read(file->fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  *got = done;
  return true;
}

std::int64_t FileSize(File* file) {
  struct stat info;
  if (::fstat(file->fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

void Close(File* file) {
  if (file == nullptr) return;
  ::close(file->fd);
  delete file;
}

}  // namespace fif::platform
