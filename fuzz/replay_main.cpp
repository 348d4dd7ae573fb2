// The entry of a fuzz target built without libFuzzer: feeds every file named on the
// command line, and every file of every folder named there (in name order), to the
// target once. A property that fails aborts, so CTest sees the failing input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void Replay(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  // A heap copy of exactly `size` bytes, so that a read past the input is caught; an
  // empty input still gets a valid pointer, as libFuzzer gives it.
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  exact.reserve(1);
  LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int a = 1; a < argc; ++a) {
    const fs::path arg(argv[a]);
    if (!fs::is_directory(arg)) {
      if (!fs::exists(arg)) {
        std::fprintf(stderr, "no such input: %s\n", argv[a]);
        return 2;
      }
      Replay(arg);
      ++count;
      continue;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(arg))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) Replay(f);
    count += files.size();
  }
  std::fprintf(stderr, "replayed %zu inputs\n", count);
  return count == 0 ? 2 : 0;
}
