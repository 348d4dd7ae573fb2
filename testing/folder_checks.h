#pragma once
// What an output left in its folder, for the tests of the output module and of the
// programs that write through it (POSIX only).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace fif::testing {

// The names of a folder's entries.
inline std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// True when this folder's file system gives anonymous files (O_TMPFILE), which alone
// survive SIGKILL without a trace; elsewhere the output module names its file.
inline bool AnonymousFilesIn(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return ::access("/proc/self/fd", X_OK) == 0;
#else
  (void)folder;
  return false;
#endif
}

}  // namespace fif::testing
