#include "encoder/block_groups.h"

#include <algorithm>
#include <numeric>

namespace fif {

namespace {

constexpr std::size_t kTailShare = 20;  // the last 1/20 of the groups are split
constexpr std::size_t kTailParts = 4;

}  // namespace

BlockGroups GroupBlocks(const double* variances, std::size_t blocks, std::size_t perGroup,
                        unsigned threads) {
  BlockGroups groups;
  if (blocks == 0) return groups;
  perGroup = std::max<std::size_t>(perGroup, 1);
  const std::size_t whole = (blocks + perGroup - 1) / perGroup;
  // One thread: whole groups in block order, no split.
  std::vector<char> split(whole, 0);
  std::vector<std::uint32_t> byLoad;
  if (threads > 1) {
    std::vector<double> load(whole, 0.0);
    for (std::size_t b = 0; b < blocks; ++b) load[b / perGroup] += variances[b];
    byLoad.resize(whole);
    std::iota(byLoad.begin(), byLoad.end(), 0u);
    std::stable_sort(byLoad.begin(), byLoad.end(),
                     [&](std::uint32_t a, std::uint32_t c) { return load[a] > load[c]; });
    // Flat groups come last and cost nothing: the tail is counted among the others.
    const auto busy = static_cast<std::size_t>(
        std::count_if(load.begin(), load.end(), [](double v) { return v > 0.0; }));
    const std::size_t tail = (busy + kTailShare - 1) / kTailShare;
    for (std::size_t at = busy - tail; at < busy; ++at) split[byLoad[at]] = 1;
  }
  const std::size_t part = std::max<std::size_t>(perGroup / kTailParts, 1);

  // The groups in block order, and where each whole group's first piece went.
  std::vector<std::uint32_t> firstPiece(whole + 1);
  for (std::size_t g = 0; g < whole; ++g) {
    const std::size_t begin = g * perGroup;
    const std::size_t end = std::min(begin + perGroup, blocks);
    firstPiece[g] = static_cast<std::uint32_t>(groups.firsts.size());
    for (std::size_t b = begin; b < end; b += split[g] ? part : perGroup)
      groups.firsts.push_back(static_cast<std::uint32_t>(b));
  }
  firstPiece[whole] = static_cast<std::uint32_t>(groups.firsts.size());
  groups.firsts.push_back(static_cast<std::uint32_t>(blocks));
  for (const std::uint32_t g : byLoad)
    for (std::uint32_t piece = firstPiece[g]; piece < firstPiece[g + 1]; ++piece)
      groups.order.push_back(piece);
  return groups;
}

}  // namespace fif
