// The output file is never half-written: whatever stops the write (a full disk, a file
// size limit, a folder that cannot be written), Quarnel reports it and exits with 2,
// an existing file at the output path keeps every byte, and no temporary file stays.
//
// Tests run as root in CI, where permission bits stop nothing, so the conditions are
// made where the kernel lets the test make them: a tiny tmpfs or a read-only bind
// mount in a private mount namespace (unshare), and a file size limit (RLIMIT_FSIZE,
// with SIGXFSZ ignored so that the write fails instead of killing the program). A
// test skips where its condition cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/folder_checks.h"
#include "testing/run_program.h"
#include "testing/test_bitmap.h"
#include "testing/test_files.h"

extern char** environ;

namespace fif {

namespace {

namespace fs = std::filesystem;
using testing::AnonymousFilesIn;
using testing::Names;
using testing::Quote;
using testing::ReadAll;

// Runs `script` with sh; returns its exit code (-1 when it did not exit).
int Shell(const std::string& script) {
  const int status = std::system(("sh -c " + Quote(script)).c_str());
  return testing::ExitCode(status);
}

// Noise, coded with no domain positions (step 255), gives only 2 x 2 raw samples: the
// file comes to some 13 KB, at once.
const std::string& NoiseBitmap() {
  static const std::string path = testing::WriteTemp(
      "out-noise.bmp", testing::Bitmap(64, 64, [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t h = (x + 1) * 2654435761u ^ (y + 7) * 40503u;
        h ^= h >> 15;
        return h * 2246822519u;
      }));
  return path;
}

struct OutputTest : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = testing::TestDir() + info->name() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir + "out");
    out = dir + "out/picture.fif";
    previous.clear();
    for (int i = 0; i < 600; ++i) previous.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(previous.data()),
               static_cast<std::streamsize>(previous.size()));
  }

  // The command line of a run that writes to `path`.
  std::string Command(const std::string& path) const {
    return Quote(QUARNEL) + " " + Quote(NoiseBitmap()) + " " + Quote(path) + " '[2,255,0,1]'";
  }
  // The same, with its console in the test's folder.
  std::string Run(const std::string& path) const {
    return Command(path) + " >" + Quote(dir + "stdout") + " 2>" + Quote(dir + "stderr");
  }

  // After a failed run: the report, the old file intact, nothing else in its folder.
  void ExpectNothingLost(int exitCode, const std::string& folder) const {
    EXPECT_EQ(exitCode, 2);
    std::ifstream console(dir + "stdout");
    const std::string text((std::istreambuf_iterator<char>(console)), {});
    EXPECT_NE(text.find("Can't create " + out + "\nCompress time:  "), std::string::npos) << text;
    EXPECT_EQ(ReadAll(folder + "/picture.fif"), previous);
    EXPECT_EQ(Names(folder), std::set<std::string>{"picture.fif"});
  }

  std::string dir, out;
  std::vector<std::uint8_t> previous;
};

// Runs `inside` in a private mount namespace (as root of a new user namespace where
// that is needed) after `mounts`; exit code 77 when the mounts cannot be made.
int InMountNamespace(const std::string& mounts, const std::string& inside) {
  const std::string script = "(" + mounts + ") 2>/dev/null || exit 77\n" + inside;
  const std::string unshare = ::geteuid() == 0 ? "unshare -m " : "unshare -rm ";
  if (Shell(unshare + "true 2>/dev/null") != 0) return 77;
  return Shell(unshare + "sh -c " + Quote(script));
}

TEST_F(OutputTest, FullDisk) {
  // A tmpfs of two pages: one holds the old file, the temporary file fills the other.
  // What the run leaves is copied out before the namespace goes.
  const std::string mnt = dir + "out";
  const std::string saved = dir + "saved";
  fs::create_directories(saved);
  const int rc = InMountNamespace(
      "cp " + Quote(out) + " " + Quote(dir + "old") + " && mount -t tmpfs -o size=8k tmpfs " +
          Quote(mnt) + " && cp " + Quote(dir + "old") + " " + Quote(out),
      Run(out) + "; rc=$?; cp -a " + Quote(mnt) + "/. " + Quote(saved) + "/; exit $rc");
  if (rc == 77) GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -m)";
  ExpectNothingLost(rc, saved);
}

TEST_F(OutputTest, ReadOnlyFolder) {
  const std::string mnt = dir + "out";
  const int rc = InMountNamespace("mount --bind " + Quote(mnt) + " " + Quote(mnt) +
                                      " && mount -o remount,bind,ro " + Quote(mnt),
                                  Run(out));
  if (rc == 77)
    GTEST_SKIP() << "no private mount namespace with a read-only bind here (unshare -m)";
  ExpectNothingLost(rc, mnt);
}

TEST_F(OutputTest, FileSizeLimit) {
  // ulimit -f counts 512-byte blocks in sh; the file needs some 26 of them. The limit
  // binds every file the program writes, so its console goes through a pipe.
  const std::string rcFile = Quote(dir + "rc");
  const int rc = Shell("(trap '' XFSZ; ulimit -f 8 && " + Command(out) + " 2>" +
                       Quote(dir + "stderr") + "; echo $? >" + rcFile + ") | cat >" +
                       Quote(dir + "stdout") + "; exit $(cat " + rcFile + ")");
  fs::remove(dir + "rc");
  ExpectNothingLost(rc, dir + "out");
}

TEST_F(OutputTest, FolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder whatever its mode";
  fs::permissions(dir + "out", fs::perms::owner_read | fs::perms::owner_exec);
  const int rc = Shell(Run(out));
  fs::permissions(dir + "out", fs::perms::owner_all);
  ExpectNothingLost(rc, dir + "out");
}

TEST_F(OutputTest, LongestNameIsWritten) {
  // The temporary file's name must fit the folder too, though it is longer.
  const std::string longest = dir + "out/" + std::string(251, 'n') + ".fif";
  ASSERT_EQ(Shell(Run(longest)), 0);
  const auto bytes = ReadAll(longest);
  ASSERT_GE(bytes.size(), 17u);
  EXPECT_EQ(bytes[0], 'z');
  EXPECT_EQ(Names(dir + "out"),
            (std::set<std::string>{"picture.fif", std::string(251, 'n') + ".fif"}));
}

// What the output path is before the run, and what must hold after it. Every row
// starts from the fixture's folder: out/picture.fif holding `previous`.
struct Where {
  const char* what;
  // Makes the output at `dir` + "out/"; returns the output path to give Quarnel, or
  // "" when this system cannot make it (the row is skipped).
  std::function<std::string(const std::string& out)> make;
  int exitCode;
  // Checks the folder after the run; `coded` holds the bytes of a plain run.
  std::function<void(const std::string& out, const std::vector<std::uint8_t>& coded)> check;
};

struct stat Stat(const std::string& path, bool follow = true) {
  struct stat info {};
  if (follow)
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  else
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(OutputTest, WhereTheOutputGoes) {
  const std::string reference = dir + "reference.fif";
  ASSERT_EQ(Shell(Run(reference)), 0);
  const std::vector<std::uint8_t> coded = ReadAll(reference);
  ASSERT_GT(coded.size(), 17u);
  const std::string in = NoiseBitmap();
  const std::vector<std::uint8_t> input = ReadAll(in);
  using Names_ = std::set<std::string>;
  const Where rows[] = {
      {"an existing file of mode 0600 and another owner: replaced, mode and owner kept",
       [](const std::string& o) {
         ::chmod((o + "picture.fif").c_str(), 0600);
         if (::geteuid() == 0 && ::chown((o + "picture.fif").c_str(), 4321, 4322) != 0)
           return std::string();
         return o + "picture.fif";
       },
       0,
       [](const std::string& o, const std::vector<std::uint8_t>& c) {
         EXPECT_EQ(ReadAll(o + "picture.fif"), c);
         const struct stat info = Stat(o + "picture.fif");
         EXPECT_EQ(info.st_mode & 07777, 0600u);
         if (::geteuid() == 0) {
           EXPECT_EQ(info.st_uid, 4321u);
           EXPECT_EQ(info.st_gid, 4322u);
         }
         EXPECT_EQ(Names(o), Names_{"picture.fif"});
       }},
      {"a symbolic link to the file: the target replaced, the link kept",
       [](const std::string& o) {
         fs::create_symlink("picture.fif", o + "link.fif");
         return o + "link.fif";
       },
       0,
       [](const std::string& o, const std::vector<std::uint8_t>& c) {
         EXPECT_TRUE(fs::is_symlink(o + "link.fif"));
         EXPECT_EQ(ReadAll(o + "picture.fif"), c);
         EXPECT_EQ(Names(o), (Names_{"picture.fif", "link.fif"}));
       }},
      {"a dangling symbolic link: its target created",
       [](const std::string& o) {
         fs::create_directories(o + "sub");
         fs::create_symlink("sub/made.fif", o + "link.fif");
         return o + "link.fif";
       },
       0,
       [this](const std::string& o, const std::vector<std::uint8_t>& c) {
         EXPECT_TRUE(fs::is_symlink(o + "link.fif"));
         EXPECT_EQ(ReadAll(o + "sub/made.fif"), c);
         EXPECT_EQ(ReadAll(o + "picture.fif"), previous);
         EXPECT_EQ(Names(o + "sub"), Names_{"made.fif"});
       }},
      {"a hard link: both names keep one file, which holds the new bytes",
       [](const std::string& o) {
         fs::create_hard_link(o + "picture.fif", o + "other.fif");
         return o + "picture.fif";
       },
       0,
       [](const std::string& o, const std::vector<std::uint8_t>& c) {
         EXPECT_EQ(Stat(o + "picture.fif").st_ino, Stat(o + "other.fif").st_ino);
         EXPECT_EQ(ReadAll(o + "other.fif"), c);
         EXPECT_EQ(Names(o), (Names_{"picture.fif", "other.fif"}));
       }},
      {"a FIFO: written through, in order, and still a FIFO",
       [](const std::string& o) {
         if (::mkfifo((o + "pipe").c_str(), 0600) != 0) return std::string();
         // The reader copies what arrives; it ends with the writer.
         Shell("cat " + Quote(o + "pipe") + " >" + Quote(o + "../read") + " &");
         return o + "pipe";
       },
       0,
       [this](const std::string& o, const std::vector<std::uint8_t>& c) {
         EXPECT_TRUE(S_ISFIFO(Stat(o + "pipe").st_mode));
         for (int i = 0; i < 100 && ReadAll(o + "../read").size() < c.size(); ++i) ::usleep(10000);
         EXPECT_EQ(ReadAll(o + "../read"), c);
         EXPECT_EQ(ReadAll(o + "picture.fif"), previous);
         EXPECT_EQ(Names(o), (Names_{"picture.fif", "pipe"}));
       }},
      {"a character device node (the null device, made in the folder): never replaced",
       [](const std::string& o) {
         if (::mknod((o + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
           return std::string();
         return o + "null";
       },
       0,
       [](const std::string& o, const std::vector<std::uint8_t>&) {
         const struct stat info = Stat(o + "null");
         EXPECT_TRUE(S_ISCHR(info.st_mode));
         EXPECT_EQ(info.st_rdev, makedev(1, 3));
         EXPECT_EQ(Names(o), (Names_{"picture.fif", "null"}));
       }},
      {"/dev/null itself (as root only the node above: a fault would replace the real one)",
       [](const std::string&) { return std::string(::geteuid() == 0 ? "" : "/dev/null"); }, 0,
       [this](const std::string& o, const std::vector<std::uint8_t>&) {
         EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));
         EXPECT_EQ(ReadAll(o + "picture.fif"), previous);
       }},
      {"the input itself: refused before any work", [in](const std::string&) { return in; }, 2,
       [this, in, input](const std::string& o, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(ReadAll(in), input);
         EXPECT_EQ(ReadAll(dir + "stdout").size(), 0u);
         const auto err = ReadAll(dir + "stderr");
         EXPECT_EQ(std::string(err.begin(), err.end()),
                   "The output " + in + " is the input file: nothing is written\n");
         EXPECT_EQ(Names(o), Names_{"picture.fif"});
       }},
      {"the input through a symbolic link: refused",
       [in](const std::string& o) {
         fs::create_symlink(in, o + "link.bmp");
         return o + "link.bmp";
       },
       2,
       [in, input](const std::string& o, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(ReadAll(in), input);
         EXPECT_TRUE(fs::is_symlink(o + "link.bmp"));
       }},
      {"the input through a hard link: refused",
       [in](const std::string& o) {
         fs::create_hard_link(in, o + "same.bmp");
         return o + "same.bmp";
       },
       2,
       [in, input](const std::string& o, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(ReadAll(in), input);
         EXPECT_EQ(ReadAll(o + "same.bmp"), input);
       }},
  };
  for (const Where& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    const std::string o = dir + "out/";
    const std::string path = row.make(o);
    if (path.empty()) {
      std::printf("skipped here: %s\n", row.what);
      continue;
    }
    EXPECT_EQ(Shell(Run(path)), row.exitCode);
    row.check(o, coded);
  }
}

// Starts Quarnel on `path` stopped just before the file is committed (the output
// module's test hook), sends `sig` there and lets it go on; returns the wait status.
int StoppedAndSignalled(const std::string& bitmap, const std::string& path, int sig) {
  const std::string command = std::string(QUARNEL);
  char* argv[] = {const_cast<char*>(command.c_str()), const_cast<char*>(bitmap.c_str()),
                  const_cast<char*>(path.c_str()), const_cast<char*>("[2,255,0,1]"), nullptr};
  std::vector<std::string> env = {"FIF_TEST_STOP_BEFORE_COMMIT=1"};
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return status;
  ::kill(pid, sig);
  ::kill(pid, SIGCONT);
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(OutputTest, SignalsMidWriteLeaveNothingBehind) {
  for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    SetUp();
    if (sig == SIGKILL && !AnonymousFilesIn(dir + "out")) {
      std::printf("skipped here: SIGKILL, no anonymous files on this file system\n");
      continue;
    }
    const int status = StoppedAndSignalled(NoiseBitmap(), out, sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(ReadAll(out), previous);
    EXPECT_EQ(Names(dir + "out"), std::set<std::string>{"picture.fif"});
  }
}

TEST_F(OutputTest, FileSizeLimitSignal) {
  // The same limit, with SIGXFSZ as it comes: the signal ends the run, and still
  // nothing of the output remains.
  const int rc = Shell("ulimit -f 8 && exec " + Command(out) + " >/dev/null 2>&1");
  EXPECT_EQ(rc, 128 + SIGXFSZ);
  EXPECT_EQ(ReadAll(out), previous);
  EXPECT_EQ(Names(dir + "out"), std::set<std::string>{"picture.fif"});
}

}  // namespace

}  // namespace fif
