#pragma once
// Small file and shell helpers shared by the tests that run the programs.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fif::testing {

// A file of the test data: below FIF_TESTDATA, or else testdata in the working folder.
inline std::filesystem::path TestData(const std::string& name) {
  const char* root = std::getenv("FIF_TESTDATA");
  return std::filesystem::path(root != nullptr ? root : "testdata") / name;
}

inline std::filesystem::path Conformance(const std::string& name) {
  return TestData("conformance") / name;
}

// A single-quoted shell word.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

}  // namespace fif::testing
