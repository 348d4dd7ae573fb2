/*
 * Owns one descriptor that stays open for the object's life and is rewritten in place, so the path
 * given to a reader stays the same from one input to the next.
 */
#include "fuzz/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "fuzz/check.h"

namespace fif::fuzz {

InputFile::InputFile() {
#if defined(__linux__)
  fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd_ >= 0) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return;
  }
#endif
  // Also reached on Linux when memfd_create fails.
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/fuzz-input-XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  FUZZ_CHECK(fd_ >= 0);
  path_ = pattern;
  unlinkAtEnd_ = true;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (unlinkAtEnd_) ::unlink(path_.c_str());
}

// Truncating first drops the tail of a longer previous input; the loop carries on after a short
// write.
void InputFile::Write(const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace fif::fuzz
