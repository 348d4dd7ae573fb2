#pragma once
// A file that holds the current input, for readers that take a path. On Linux it is an
// in-memory file (memfd) named through /proc/self/fd, so no input ever reaches a disk;
// elsewhere a temporary file. Rewritten for every input, removed at exit.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fif::fuzz {

class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the file's contents with `size` bytes.
  void Write(const std::uint8_t* data, std::size_t size);
  const char* Path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
  bool unlinkAtEnd_ = false;
};

}  // namespace fif::fuzz
