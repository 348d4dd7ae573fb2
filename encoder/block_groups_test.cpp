#include "encoder/block_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace fif {
namespace {

// Every block in exactly one group, the groups in block order and taken once each.
void ExpectPartition(const BlockGroups& groups, std::size_t blocks) {
  ASSERT_GE(groups.firsts.size(), 2u);
  EXPECT_EQ(groups.firsts.front(), 0u);
  EXPECT_EQ(groups.firsts.back(), blocks);
  for (std::size_t g = 0; g < groups.Count(); ++g)
    EXPECT_LT(groups.firsts[g], groups.firsts[g + 1]) << "group " << g;
  if (groups.order.empty()) return;
  std::vector<std::uint32_t> taken = groups.order;
  std::sort(taken.begin(), taken.end());
  std::vector<std::uint32_t> all(groups.Count());
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_EQ(taken, all);
}

std::size_t Size(const BlockGroups& groups, std::uint32_t g) {
  return groups.firsts[g + 1] - groups.firsts[g];
}

TEST(BlockGroups, OneThreadTakesWholeGroupsInBlockOrder) {
  const std::vector<double> variances(37, 1.0);
  const BlockGroups groups = GroupBlocks(variances.data(), 37, 16, 1);
  ExpectPartition(groups, 37);
  EXPECT_EQ(groups.firsts, (std::vector<std::uint32_t>{0, 16, 32, 37}));
  EXPECT_TRUE(groups.order.empty());
}

// 40 groups of 16: group g's summed variance falls with g, the last two are flat. The
// busiest come first; the two last busy ones (a twentieth of 38, rounded up) are
// taken as four pieces each, one after the other; the flat ones stay whole, last.
TEST(BlockGroups, ManyThreadsTakeTheBusiestFirstAndSplitTheLastBusyOnes) {
  constexpr std::size_t kBlocks = 40 * 16;
  std::vector<double> variances(kBlocks);
  for (std::size_t b = 0; b < kBlocks; ++b)
    variances[b] = b / 16 < 38 ? 1000.0 - static_cast<double>(b) : 0.0;
  const BlockGroups groups = GroupBlocks(variances.data(), kBlocks, 16, 15);
  ExpectPartition(groups, kBlocks);
  ASSERT_EQ(groups.Count(), 40u + 2 * 3);
  std::vector<std::uint32_t> firsts;
  for (std::uint32_t g : groups.order) firsts.push_back(groups.firsts[g]);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t w = 0; w < 36; ++w) expected.push_back(16 * w);
  for (std::uint32_t w : {36u, 37u})
    for (std::uint32_t p = 0; p < 4; ++p) expected.push_back(16 * w + 4 * p);
  expected.push_back(16 * 38);
  expected.push_back(16 * 39);
  EXPECT_EQ(firsts, expected);
  for (std::uint32_t g : groups.order)
    EXPECT_EQ(Size(groups, g),
              groups.firsts[g] >= 16 * 36 && groups.firsts[g] < 16 * 38 ? 4u : 16u);
}

// A short last group is split like the others; groups of one block and flat groups
// stay whole.
TEST(BlockGroups, AShortLastGroupAndGroupsTooSmallToSplit) {
  {
    const std::vector<double> variances(21, 5.0);  // groups of 8, 8 and 5: the 5 is split
    const BlockGroups groups = GroupBlocks(variances.data(), 21, 8, 4);
    ExpectPartition(groups, 21);
    EXPECT_EQ(groups.firsts, (std::vector<std::uint32_t>{0, 8, 16, 18, 20, 21}));
  }
  {
    const std::vector<double> variances(6, 5.0);
    const BlockGroups groups = GroupBlocks(variances.data(), 6, 1, 4);
    ExpectPartition(groups, 6);
    EXPECT_EQ(groups.Count(), 6u);
  }
  {
    const std::vector<double> flat(9, 0.0);
    const BlockGroups groups = GroupBlocks(flat.data(), 9, 4, 4);
    ExpectPartition(groups, 9);
    EXPECT_EQ(groups.Count(), 3u);
  }
}

}  // namespace
}  // namespace fif
