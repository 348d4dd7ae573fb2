// The output file is never half-written: whatever stops the write (a full disk, a file
// size limit, a folder that cannot be written), Quarnel reports it and exits with 2,
// an existing file at the output path keeps every byte, and no temporary file stays.
//
// Tests run as root in CI, where permission bits stop nothing, so the conditions are
// made where the kernel lets the test make them: a tiny tmpfs or a read-only bind
// mount in a private mount namespace (unshare), and a file size limit (RLIMIT_FSIZE,
// with SIGXFSZ ignored so that the write fails instead of killing the program). A
// test skips where its condition cannot be made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/test_bitmap.h"

namespace {

namespace fs = std::filesystem;
using testing_bmp::ReadAll;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `script` with sh; returns its exit code (-1 when it did not exit).
int Shell(const std::string& script) {
  const int status = std::system(("sh -c " + Quote(script)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Noise, coded with no domain positions (step 255), gives only 2 x 2 raw samples: the
// file comes to some 13 KB, at once.
const std::string& NoiseBitmap() {
  static const std::string path = testing_bmp::WriteTemp(
      "out-noise.bmp", testing_bmp::Bitmap(64, 64, [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t h = (x + 1) * 2654435761u ^ (y + 7) * 40503u;
        h ^= h >> 15;
        return h * 2246822519u;
      }));
  return path;
}

struct OutputTest : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = testing_bmp::TestDir() + info->name() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir + "out");
    out = dir + "out/picture.fif";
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

}  // namespace
