#pragma once
// Domain blocks of the plane being coded, one table per quadtree level. Entry (L, i, j)
// is the 2n x 2n window at column i * step, row j * step, point-sampled down to n x n
// with n = R >> L, with its sum, mean and spread exactly as Square::ExtractDomain
// gives them.
//
// A level is built whole the first time it is asked for and kept until the plane is
// done. It is laid out for streaming: the samples of all its entries back to back in
// entry order (i * domainRows + j, the order the coder searches them in), and beside
// them one array per statistic. Building is safe from several threads at once; a
// built level is only read.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace fif {

// One entry, as a view into its level.
struct DomainBlock {
  const std::uint8_t* data = nullptr;
  std::uint16_t side = 0;
  std::uint16_t count = 0;
  std::uint32_t sum = 0;
  double mean = 0.0;
  double spread = 0.0;
};

struct DomainLevel {
  std::uint16_t side = 0;
  std::uint16_t count = 0;
  std::size_t entries = 0;
  const std::uint8_t* samples = nullptr;  // entries * count
  const double* spreads = nullptr;
  const double* means = nullptr;
  const std::uint32_t* sums = nullptr;
  // The largest sample of each entry: how far a map can overshoot.
  const std::uint8_t* highs = nullptr;
  // For the coder's screen (dsp/screen.h); 0 for a flat entry: sqrt(spread),
  // spread / (count * high - sum) and spread / (sum - count * low).
  const double* rootSpreads = nullptr;
  const double* highShares = nullptr;
  const double* lowShares = nullptr;
  // At sides 8 and 16, for the cell pre-bound (dsp/screen.h): 16 cell sums and the
  // HighRoot of each entry; null at other sides.
  const std::int16_t* cells = nullptr;
  const double* highRoots = nullptr;

  DomainBlock Entry(std::size_t e) const {
    return {samples + e * count, side, count, sums[e], means[e], spreads[e]};
  }
};

class DomainCache {
 public:
  DomainCache() = default;
  ~DomainCache();
  DomainCache(const DomainCache&) = delete;
  DomainCache& operator=(const DomainCache&) = delete;

  void Create(std::uint8_t levelCount, std::int32_t domainCols, std::int32_t domainRows);
  // The plane the levels are cut from, its row stride, the grid step and the range
  // size R (level L holds sides R >> L).
  void SetPlane(const std::uint8_t* plane, std::int16_t width, std::uint8_t step,
                std::uint16_t range);
  // How many threads may build a level (1 unless set): the first request builds it
  // while every other thread that needs it waits, so the build is split by columns.
  void SetBuilders(unsigned builders) { builders_ = builders > 0 ? builders : 1; }
  // Level L, built on first use.
  const DomainLevel& Level(unsigned level);
  DomainBlock Fetch(unsigned level, std::int32_t i, std::int32_t j);
  // Every level becomes empty (the plane is done); the next request builds anew, in
  // the same memory.
  void Clear();
  void Destroy();

  // Bytes held for the levels.
  std::size_t Bytes() const;

 private:
  static constexpr unsigned kMaxLevels = 8;
  void Build(unsigned level);
  struct Arrays;
  void BuildColumn(const Arrays& a, std::int32_t i) const;

  struct Slot {
    DomainLevel level;
    void* memory = nullptr;
    std::size_t bytes = 0;
    std::atomic<bool> built{false};
  };
  Slot slots_[kMaxLevels];
  std::mutex building_;
  std::uint8_t levelCount_ = 0;
  std::int32_t cols_ = 0;
  std::int32_t rows_ = 0;
  const std::uint8_t* plane_ = nullptr;
  std::int16_t width_ = 0;
  std::uint8_t step_ = 0;
  std::uint16_t range_ = 0;
  unsigned builders_ = 1;
};

}  // namespace fif
