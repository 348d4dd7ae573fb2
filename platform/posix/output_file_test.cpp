// The output module on its own: what a signal during the write leaves, with the
// anonymous pending file and with the named one that stands in where there is none.
// Each row runs in a child process that opens the output, writes, and is then
// signalled; the folder is checked byte for byte afterwards.
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testing/folder_checks.h"

namespace fif {

namespace {

namespace fs = std::filesystem;
using platform::OutputFault;
using platform::OutputStatus;
using testing::AnonymousFilesIn;
using testing::Names;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

enum class End { Signal, FileSizeLimit, IgnoredSignalThenCommit, ExitWithoutCleanup };

struct Row {
  const char* what;
  bool anonymous;
  End end;
  int sig;
  int status;  // what the child ends with: a signal number, or exit code + 1000
  bool stray;  // a temporary file is left
};

// The child: open, write 64 KiB, then end as the row says.
[[noreturn]] void Child(const Row& row, const std::string& path) {
  platform::UseAnonymousFiles(row.anonymous);
  if (row.end == End::IgnoredSignalThenCommit) ::signal(row.sig, SIG_IGN);
  if (row.end == End::FileSizeLimit) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  platform::OutputFile out;
  OutputFault fault;
  const std::string bytes(1 << 16, 'n');
  if (out.Open(path.c_str(), &fault) != OutputStatus::Ok) _exit(10);
  if (out.Write(bytes.data(), bytes.size(), &fault) != OutputStatus::Ok) _exit(11);
  if (row.end == End::Signal || row.end == End::IgnoredSignalThenCommit) ::raise(row.sig);
  if (row.end == End::ExitWithoutCleanup) _exit(3);
  _exit(out.Commit(&fault) == OutputStatus::Ok ? 0 : 12);
}

TEST(OutputFile, SignalsDuringTheWrite) {
  const Row rows[] = {
      {"anonymous, SIGKILL", true, End::Signal, SIGKILL, SIGKILL, false},
      {"anonymous, SIGTERM", true, End::Signal, SIGTERM, SIGTERM, false},
      {"anonymous, file size limit", true, End::FileSizeLimit, 0, SIGXFSZ, false},
      {"named, SIGINT", false, End::Signal, SIGINT, SIGINT, false},
      {"named, SIGTERM", false, End::Signal, SIGTERM, SIGTERM, false},
      {"named, SIGHUP", false, End::Signal, SIGHUP, SIGHUP, false},
      {"named, file size limit (SIGXFSZ)", false, End::FileSizeLimit, 0, SIGXFSZ, false},
      {"named, SIGTERM ignored: the write goes on", false, End::IgnoredSignalThenCommit, SIGTERM,
       1000, false},
      // Without a signal the handler is not reached: the name stays, which shows that
      // the rows above really had a named file to remove.
      {"named, ended without cleanup", false, End::ExitWithoutCleanup, 0, 1003, true},
  };
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("output_file_" + std::to_string(::getpid()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (row.anonymous && !AnonymousFilesIn(dir)) {
      // The module falls back to a named file, which SIGKILL would leave.
      std::printf("skipped here: %s (no anonymous files on this file system)\n", row.what);
      continue;
    }
    const fs::path path = dir / "picture.fif";
    std::ofstream(path) << "previous";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) Child(row, path.string());
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int got = WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
    EXPECT_EQ(got, row.status);
    EXPECT_EQ(Read(path), got == 1000 ? std::string(1 << 16, 'n') : "previous");
    EXPECT_EQ(Names(dir).size(), row.stray ? 2u : 1u);
  }
  fs::remove_all(dir);
}

TEST(OutputFile, RefusedAndDirectOutputs) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("output_kinds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  OutputFault fault;
  platform::OutputFile out;
  EXPECT_NE(out.Open((dir / "folder").c_str(), &fault), OutputStatus::Ok);
  EXPECT_EQ(fault.what, "cannot create: Is a directory");
  EXPECT_NE(out.Open((dir / "missing" / "x").c_str(), &fault), OutputStatus::Ok);
  EXPECT_EQ(fault.what, "cannot create: No such file or directory");
  fs::create_symlink("loop", dir / "loop");
  EXPECT_NE(out.Open((dir / "loop").c_str(), &fault), OutputStatus::Ok);
  ASSERT_EQ(out.Open("/dev/null", &fault), OutputStatus::Ok) << fault.what;
  EXPECT_TRUE(out.Direct());
  EXPECT_EQ(out.Write("x", 1, &fault), OutputStatus::Ok);
  EXPECT_EQ(out.Commit(&fault), OutputStatus::Ok);
  EXPECT_TRUE(platform::SameFile("/dev/null", "/dev/null"));
  EXPECT_FALSE(platform::SameFile((dir / "folder").c_str(), (dir / "nothing").c_str()));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"folder", "loop"}));
  fs::remove_all(dir);
}

}  // namespace

}  // namespace fif
