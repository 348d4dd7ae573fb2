#pragma once
// Running the programs under test as a shell runs them, each in a folder of the running
// test's own, with what they print captured (POSIX only).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_files.h"

namespace fif::testing {

struct RunResult {
  int exit = -1;  // -1 where the command did not exit
  std::string out, err;
};

// `program` and each of `args` as single-quoted shell words.
inline std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string command = Quote(program);
  for (const std::string& a : args) command.append(1, ' ').append(Quote(a));
  return command;
}

inline int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `command` with sh, its last command's standard output going to the file `out` and its
// standard error to `err` (to `out` as well where `err` is empty); both are read back.
inline RunResult RunCaptured(const std::string& command, const std::filesystem::path& out,
                             const std::filesystem::path& err = {}) {
  const std::string streams = " >" + Quote(out.string()) +
                              (err.empty() ? std::string(" 2>&1") : " 2>" + Quote(err.string()));
  RunResult r;
  r.exit = ExitCode(std::system((command + streams).c_str()));
  r.out = ReadText(out);
  if (!err.empty()) r.err = ReadText(err);
  return r;
}

// A fixture whose tests each get a fresh folder, dir_, removed afterwards. It is named
// after the test and the process, since the test runs of several builds may share the
// temporary folder.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string(test->test_suite_name()) + "_" + test->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace fif::testing
