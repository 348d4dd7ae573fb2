// Every single-bit flip and every truncation of a few small valid files: each variant
// is either read within bounds or refused with a message (see the oracles of the fuzz
// targets for what each reader must do). Run under the sanitizers, a read or write
// outside a buffer fails the test too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/bmp_oracle.h"
#include "fuzz/fif_oracle.h"
#include "fuzz/input_file.h"
#include "testing/test_bitmap.h"
#include "testing/test_files.h"

namespace fif {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Oracle = std::function<std::string(const Bytes&)>;

Bytes Conformance(const std::string& name) {
  return testing::ReadBytes(testing::Conformance(name));
}

// Runs the oracle on the file itself, every bit flip and every proper prefix; returns
// how many variants failed, and reports the first few.
int Sweep(const std::string& name, const Bytes& original, const Oracle& check) {
  int failures = 0;
  auto judge = [&](const Bytes& variant, const std::string& what) {
    const std::string fault = check(variant);
    if (fault.empty()) return;
    if (++failures <= 5) ADD_FAILURE() << name << ", " << what << ": " << fault;
  };
  judge(original, "as it is");
  Bytes variant = original;
  for (std::size_t byte = 0; byte < original.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      variant[byte] = static_cast<std::uint8_t>(original[byte] ^ (1u << bit));
      judge(variant,
            "bit " + std::to_string(bit) + " of byte " + std::to_string(byte) + " flipped");
    }
    variant[byte] = original[byte];
  }
  for (std::size_t length = 0; length < original.size(); ++length)
    judge(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)),
          "cut to " + std::to_string(length) + " bytes");
  return failures;
}

TEST(MutationSweep, Bitmaps) {
  fuzz::InputFile file;
  const Oracle load = [&](const Bytes& b) { return fuzz::CheckBmpLoad(b.data(), b.size(), file); };
  // A gap before the pixels, junk in the row padding, and 16 x 16 noise.
  for (const char* name : {"mix5x6.bmp", "mix7x9.bmp", "noise16.bmp"}) {
    const Bytes original = Conformance(name);
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_EQ(Sweep(name, original, load), 0) << name;
  }
}

TEST(MutationSweep, CompressedFiles) {
  fuzz::InputFile file;
  const Oracle decode = [&](const Bytes& b) {
    return fuzz::CheckFifDecode(b.data(), b.size(), 10, &file);
  };
  // Flat records only (the 33-byte file of a 4 x 4 picture), R = 1, 2 x 2 raw samples and
  // matches, matches over several levels, nested splits.
  const Bytes flat = {0x7A, 0x71, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01,
                      0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0xEF, 0xBF, 0xFE, 0xFB, 0xA0,
                      0xFF, 0x0A, 0x28, 0x80, 0x02, 0x20, 0x80, 0x02, 0x08, 0x00, 0x00};
  EXPECT_EQ(Sweep("33-byte file", flat, decode), 0);
  for (const char* name : {"case14.fif", "case13.fif", "case09.fif", "case06.fif"}) {
    const Bytes original = Conformance(name);
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_EQ(Sweep(name, original, decode), 0) << name;
  }
}

}  // namespace

}  // namespace fif
