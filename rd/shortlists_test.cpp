// Packed shortlists read back every entry as written, at every width and across the
// words the entries straddle, and keep neighbouring lists apart.
#include "rd/shortlists.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fif::rd {
namespace {

TEST(Shortlists, EntriesReadBackAsWritten) {
  std::mt19937 random(7);
  for (std::uint32_t vectors : {1u, 2u, 3u, 64u, 65535u, 65536u, 131072u, 5000000u, 0xFFFFFFFEu}) {
    for (unsigned length : {1u, 3u, 32u, 128u}) {
      const std::size_t lists = 5;
      Shortlists packed;
      packed.Assign(lists, length, vectors);
      std::vector<std::uint32_t> plain(lists * length, kNoCandidate);
      for (std::size_t l = 0; l < lists; ++l) {
        for (unsigned c = 0; c < length; ++c) EXPECT_EQ(packed.Get(l, c), kNoCandidate);
      }
      for (int round = 0; round < 3000; ++round) {
        const std::size_t at = random() % plain.size();
        const auto v =
            static_cast<std::uint32_t>(random() % 8 == 0 ? kNoCandidate : random() % vectors);
        packed.Set(at / length, static_cast<unsigned>(at % length), v);
        plain[at] = v;
      }
      for (std::size_t at = 0; at < plain.size(); ++at) {
        ASSERT_EQ(packed.Get(at / length, static_cast<unsigned>(at % length)), plain[at])
            << vectors << " vectors, length " << length << ", entry " << at;
      }
    }
  }
}

}  // namespace
}  // namespace fif::rd
