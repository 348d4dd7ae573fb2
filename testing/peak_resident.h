#pragma once
// The peak resident size of a piece of work, run in a child process of its own so that
// what the test process held before does not count (POSIX only).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace fif::testing {

// Kilobytes the child's resident size rose to above its size at the start; -1 where no
// child could be run.
inline long PeakResidentKb(const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(fds[0]);
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    work();
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long rise = after.ru_maxrss - before.ru_maxrss;
    _exit(::write(fds[1], &rise, sizeof rise) == sizeof rise ? 0 : 1);
  }
  ::close(fds[1]);
  long rise = -1;
  if (::read(fds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rise : -1;
}

}  // namespace fif::testing
