#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/posix/cleanup_signals.h"

namespace fif::platform {

struct OutputFile::State {
  int fd = -1;
  bool direct = false;
  bool anonymous = false;  // O_TMPFILE: no name until Commit links one
  bool inPlace = false;    // several hard links: copied over the file at Commit
  std::string target;      // the regular file the output becomes (links followed)
  std::string tempPath;    // the named temporary file, while there is one
  int slot = -1;           // its entry in the signal cleanup table
};

namespace {

std::atomic<bool> anonymousFiles{true};

// "cannot create: No such file or directory": the step and the system's words for errno,
// which nothing may change before this runs.
OutputStatus Fail(OutputFault* fault, OutputStatus status) {
  const int error = errno;
  if (fault != nullptr)
    fault->what =
        std::string(status == OutputStatus::CannotCreate ? "cannot create" : "cannot write") +
        ": " + std::strerror(error);
  return status;
}

OutputStatus Created(bool ok, OutputFault* fault) {
  return ok ? OutputStatus::Ok : Fail(fault, OutputStatus::CannotCreate);
}

OutputStatus Written(bool ok, OutputFault* fault) {
  return ok ? OutputStatus::Ok : Fail(fault, OutputStatus::CannotWrite);
}

std::string DirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a chain of symbolic links ends at, followed one link at a time so that a
// missing target (a dangling link) is found too. Empty with errno set on a loop.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return {};
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  errno = ELOOP;
  return {};
}

// "<path>.XXXXXX", with the name cut short where the suffix would make it longer than
// the folder allows, so that every name that can be created can also be written.
std::string TemporaryName(const std::string& finalPath, std::uint32_t salt) {
  const std::string::size_type slash = finalPath.rfind('/');
  const std::string::size_type nameAt = slash == std::string::npos ? 0 : slash + 1;
  const long limit = ::pathconf(DirectoryOf(finalPath).c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 7 ? static_cast<std::size_t>(limit) : 255;
  std::string name = finalPath.substr(nameAt);
  if (name.size() + 7 > nameMax) name.resize(nameMax - 7);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i, salt /= 62) suffix += kLetters[salt % 62];
  return finalPath.substr(0, nameAt) + name + suffix;
}

std::uint32_t Salt() {
  static std::mutex mutex;
  static std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
  const std::lock_guard<std::mutex> lock(mutex);
  return static_cast<std::uint32_t>(random());
}

// Creates a new file under a fresh temporary name beside `target`, with `makeName`
// given the name to create. The name is entered in the cleanup table in the same step,
// with the cleanup signals held back meanwhile, so that no signal finds a file that
// is not in the table. Returns the result of the creation (a descriptor, or 0).
template <typename Create>
int CreateNamed(OutputFile::State& s, Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(s.target, Salt());
    const HeldSignals held;
    const int result = create(name.c_str());
    if (result < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    s.slot = cleanup::Enter(name.c_str());
    s.tempPath = name;
    return result;
  }
  errno = EEXIST;
  return -1;
}

void RemoveNamed(OutputFile::State& s) {
  if (s.tempPath.empty()) return;
  ::unlink(s.tempPath.c_str());
  cleanup::Leave(s.slot);
  s.slot = -1;
  s.tempPath.clear();
}

void CloseFd(OutputFile::State& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

bool WriteAll(int fd, const void* bytes, std::size_t size, off_t at, bool positioned) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t n = positioned ? ::pwrite(fd, p, size, at) : ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A socket is not opened but connected to.
int ConnectSocket(const char* path) {
  sockaddr_un address{};
  if (std::strlen(path) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool OpenDirect(OutputFile::State& s, const char* path, const struct stat& info) {
  s.direct = true;
  s.fd = S_ISSOCK(info.st_mode) ? ConnectSocket(path) : ::open(path, O_WRONLY | O_CLOEXEC);
  return s.fd >= 0;
}

// The pending file for a regular output at s.target.
bool OpenPending(OutputFile::State& s, const struct stat* existing) {
  const std::string dir = DirectoryOf(s.target);
#ifdef O_TMPFILE
  // The name is linked only at Commit, which needs /proc to reach the file by its
  // descriptor.
  if (anonymousFiles.load() && ::access("/proc/self/fd", X_OK) == 0) {
    s.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    s.anonymous = s.fd >= 0;
  }
#endif
  if (s.fd < 0) {
    s.fd = CreateNamed(s, [](const char* name) {
      return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (s.fd < 0) return false;
  }
  if (existing != nullptr) {
    // The owner first: a change of owner may clear mode bits.
    if (::fchown(s.fd, existing->st_uid, existing->st_gid) != 0) {
      // Only a privileged process may give a file away; the bits are kept regardless.
    }
    if (::fchmod(s.fd, existing->st_mode & 01777) != 0) return false;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Several names share the file: its own inode takes the new bytes. Room for them is
// made first, so that a full disk stops the copy before anything is overwritten.
bool CopyInPlace(OutputFile::State& s) {
  const off_t size = ::lseek(s.fd, 0, SEEK_END);
  if (size < 0) return false;
  const int out = ::open(s.target.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return false;
  bool ok = true;
  if (size > 0) {
    const int error = ::posix_fallocate(out, 0, size);
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      errno = error;
      ok = false;
    }
  }
  char buffer[1 << 16];
  for (off_t at = 0; ok && at < size;) {
    const ssize_t n = ::pread(s.fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && WriteAll(out, buffer, static_cast<std::size_t>(n), at, true);
    at += n;
  }
  ok = ok && ::ftruncate(out, size) == 0 && ::fsync(out) == 0;
  const int error = errno;
  ok = ::close(out) == 0 && ok;
  if (!ok && errno == 0) errno = error;
  return ok;
}

// Gives the synced anonymous file a temporary name beside the target.
bool LinkAnonymous(OutputFile::State& s) {
  const std::string fdPath = "/proc/self/fd/" + std::to_string(s.fd);
  return CreateNamed(s, [&fdPath](const char* name) {
           return ::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
         }) == 0;
}

// Stops the process just before Commit when the tests ask for it, so that they can
// signal it there.
void StopForTests() {
  const char* stop = std::getenv("FIF_TEST_STOP_BEFORE_COMMIT");
  if (stop != nullptr && stop[0] == '1') ::raise(SIGSTOP);
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
  Discard();
}

OutputStatus OutputFile::Open(const char* path, OutputFault* fault) {
  Discard();
  state_ = std::make_unique<State>();
  State& s = *state_;
  struct stat info;
  if (::stat(path, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return Fail(fault, OutputStatus::CannotCreate);
    }
    if (!S_ISREG(info.st_mode)) return Created(OpenDirect(s, path, info), fault);
    s.target = FollowLinks(path);
    if (s.target.empty()) return Fail(fault, OutputStatus::CannotCreate);
    struct stat resolved;
    // A link the kernel resolves by itself (/proc/self/fd/N of a deleted file) has no
    // name to replace: it is written where it points.
    if (::stat(s.target.c_str(), &resolved) != 0 || resolved.st_dev != info.st_dev ||
        resolved.st_ino != info.st_ino) {
      s.direct = true;
      s.fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
      return Created(s.fd >= 0, fault);
    }
    s.inPlace = info.st_nlink > 1;
    return Created(OpenPending(s, &info), fault);
  }
  if (errno != ENOENT) return Fail(fault, OutputStatus::CannotCreate);
  s.target = FollowLinks(path);
  if (s.target.empty()) return Fail(fault, OutputStatus::CannotCreate);
  return Created(OpenPending(s, nullptr), fault);
}

OutputStatus OutputFile::OpenStandardOutput(OutputFault* fault) {
  Discard();
  state_ = std::make_unique<State>();
  state_->direct = true;
  state_->fd = ::dup(STDOUT_FILENO);
  return Created(state_->fd >= 0, fault);
}

OutputStatus OutputFile::Write(const void* bytes, std::size_t size, OutputFault* fault) {
  if (state_ == nullptr || state_->fd < 0) {
    errno = EBADF;
    return Fail(fault, OutputStatus::CannotWrite);
  }
  return Written(WriteAll(state_->fd, bytes, size, 0, false), fault);
}

OutputStatus OutputFile::Commit(OutputFault* fault) {
  if (state_ == nullptr || state_->fd < 0) {
    errno = EBADF;
    return Fail(fault, OutputStatus::CannotWrite);
  }
  State& s = *state_;
  if (s.direct) {
    const bool closed = ::close(s.fd) == 0;
    s.fd = -1;
    return Written(closed, fault);
  }
  StopForTests();
  bool ok = ::fsync(s.fd) == 0;
  if (ok && s.inPlace) {
    ok = CopyInPlace(s);
  } else if (ok) {
    if (s.anonymous) ok = LinkAnonymous(s);
    // Close before the rename: some file systems report a failed write only here.
    const int fd = s.fd;
    s.fd = -1;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(s.tempPath.c_str(), s.target.c_str()) == 0;
    if (ok) {
      cleanup::Leave(s.slot);
      s.slot = -1;
      s.tempPath.clear();
      SyncDirectory(DirectoryOf(s.target));
    }
  }
  if (!ok) {
    const int error = errno;
    Discard();
    errno = error;
    return Fail(fault, OutputStatus::CannotWrite);
  }
  CloseFd(s);
  RemoveNamed(s);
  return OutputStatus::Ok;
}

void OutputFile::Discard() {
  if (state_ == nullptr) return;
  CloseFd(*state_);
  RemoveNamed(*state_);
  state_.reset();
}

bool OutputFile::Direct() const {
  return state_ != nullptr && state_->direct;
}

bool SameFile(const char* a, const char* b) {
  struct stat first, second;
  return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void UseAnonymousFiles(bool use) {
  anonymousFiles = use;
}

}  // namespace fif::platform
