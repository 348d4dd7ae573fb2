/*
 * Builds and keeps the tables of downsampled domain blocks that the search reads. Create sets the
 * grid and SetPlane the source, but neither computes anything: the first request for a level
 * allocates and fills it, and later requests only read. Each level lives in one allocation that
 * survives Clear, so planes of equal geometry reuse it. Create, SetPlane, Clear and Destroy take
 * no lock and must not overlap with threads that are using a level.
 */
#include "encoder/domain_cache.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels.h"
#include "dsp/screen.h"
#include "platform/heap.h"
#include "platform/parallel.h"

namespace fif {

DomainCache::~DomainCache() {
  Destroy();
}

void DomainCache::Create(std::uint8_t levelCount, std::int32_t domainCols,
                         std::int32_t domainRows) {
  Destroy();
  levelCount_ = std::min<std::uint8_t>(levelCount, kMaxLevels);
  // A picture too small for any window can give a count of zero or less; the level then has no
  // entries.
  cols_ = domainCols > 0 ? domainCols : 0;
  rows_ = domainRows > 0 ? domainRows : 0;
}

void DomainCache::SetPlane(const std::uint8_t* plane, std::int16_t width, std::uint8_t step,
                           std::uint16_t range) {
  Clear();
  // Only the pointer is kept. Levels are cut from it on demand, so the samples must stay valid and
  // unchanged while levels may still be built.
  plane_ = plane;
  width_ = width;
  step_ = step;
  range_ = range;
}

const DomainLevel& DomainCache::Level(unsigned level) {
  Slot& slot = slots_[level];
  // The acquire load pairs with the release store below: a thread that sees `built` also sees the
  // finished tables and skips the lock. `level` must be below kMaxLevels.
  if (!slot.built.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(building_);
    // Another thread may have built the level while this one waited for the lock.
    if (!slot.built.load(std::memory_order_relaxed)) {
      Build(level);
      slot.built.store(true, std::memory_order_release);
    }
  }
  return slot.level;
}

DomainBlock DomainCache::Fetch(unsigned level, std::int32_t i, std::int32_t j) {
  return Level(level).Entry(static_cast<std::size_t>(i) * static_cast<std::size_t>(rows_) +
                            static_cast<std::size_t>(j));
}

// One level's arrays, as Build lays them out.
struct DomainCache::Arrays {
  std::uint16_t side;
  std::uint16_t count;
  bool hasCells;
  std::uint8_t* samples;
  double* spreads;
  double* means;
  std::uint32_t* sums;
  std::uint8_t* highs;
  double* roots;
  double* highShares;
  double* lowShares;
  std::int16_t* cells;
  double* highRoots;
};

// Fills the entries of column i, from i * rows_ to (i + 1) * rows_ - 1. It writes nowhere else, so
// columns can run in parallel without locks.
void DomainCache::BuildColumn(const Arrays& a, std::int32_t i) const {
  const Kernels& kernels = GetKernels();
  const unsigned count = a.count;
  const double n = count;
  std::size_t e = static_cast<std::size_t>(i) * static_cast<std::size_t>(rows_);
  for (std::int32_t j = 0; j < rows_; ++j, ++e) {
    std::uint8_t* out = a.samples + e * count;
    std::uint32_t sum = 0;
    std::uint64_t squares = 0;
    kernels.extractDomain(plane_, width_, i * step_, j * step_, a.side, 2, out, &sum, &squares);
    a.sums[e] = sum;
    // The division is between integers, so the mean is rounded down: sum 10 over 4 samples gives
    // 2.0.
    a.means[e] = static_cast<double>(sum / count);
    // As Square::ExtractDomain forms it: both products exact, so flat gives 0.0.
    a.spreads[e] = static_cast<double>(count) * static_cast<double>(squares) -
                   static_cast<double>(static_cast<std::uint64_t>(sum) * sum);
    const auto [lo, hi] = std::minmax_element(out, out + count);
    a.highs[e] = *hi;
    const bool flat = a.spreads[e] == 0.0;
    a.roots[e] = flat ? 0.0 : std::sqrt(a.spreads[e]);
    // A flat entry would divide 0 by 0. In any other, the mean lies strictly between lo and hi, so
    // both divisors are positive. Samples 1, 1, 1, 5 have spread 4 * 28 - 64 = 48, a high share of
    // 48 / (20 - 8) = 4 and a low share of 48 / (8 - 4) = 12.
    a.highShares[e] =
        flat ? 0.0 : a.spreads[e] / (n * static_cast<double>(*hi) - static_cast<double>(sum));
    a.lowShares[e] =
        flat ? 0.0 : a.spreads[e] / (static_cast<double>(sum) - n * static_cast<double>(*lo));
    if (a.hasCells) {
      screen::CellSums(out, a.side, a.cells + e * screen::kCells);
      a.highRoots[e] = screen::HighRoot(a.cells + e * screen::kCells, a.side, squares);
    }
  }
}

void DomainCache::Build(unsigned level) {
  Slot& slot = slots_[level];
  const auto side = static_cast<std::uint16_t>(range_ >> level);
  const auto count = static_cast<std::uint16_t>(side * side);
  const std::size_t entries = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  const bool hasCells = screen::HasCells(side);
  // Doubles first, so every array keeps its alignment.
  const std::size_t cellBytes =
      hasCells ? sizeof(double) + screen::kCells * sizeof(std::int16_t) : 0;
  // Five doubles, one sum, one high and the samples per entry, plus the cell data where used. At
  // side 4, 15 entries take 15 * (40 + 4 + 1 + 16) = 915 bytes.
  const std::size_t bytes =
      entries * (5 * sizeof(double) + sizeof(std::uint32_t) + 1 + count + cellBytes);
  // Every plane has the same levels: the memory of the last one is used again.
  if (slot.memory == nullptr || slot.bytes != bytes) {
    if (slot.memory != nullptr) platform::HeapRelease(slot.memory);
    slot.memory = platform::TryHeapAllocate(bytes);
    slot.bytes = bytes;
    if (slot.memory == nullptr) platform::OutOfMemory();
  }
  auto* memory = static_cast<unsigned char*>(slot.memory);
  auto* spreads = reinterpret_cast<double*>(memory);
  double* means = spreads + entries;
  double* roots = means + entries;
  double* highShares = roots + entries;
  double* lowShares = highShares + entries;
  double* highRoots = lowShares + entries;
  // Without cells the arrays highRoots and cells take no room, and their pointers coincide with
  // the next array; the level then publishes them as null.
  auto* sums = reinterpret_cast<std::uint32_t*>(highRoots + (hasCells ? entries : 0));
  auto* cells = reinterpret_cast<std::int16_t*>(sums + entries);
  auto* highs = reinterpret_cast<std::uint8_t*>(cells + (hasCells ? entries * screen::kCells : 0));
  std::uint8_t* samples = highs + entries;

  const Arrays a{side,  count, hasCells,   samples,   spreads, means,    sums,
                 highs, roots, highShares, lowShares, cells,   highRoots};
  // Columns are independent: each fills its own run of entries. A small level is not
  // worth the threads.
  const std::size_t perBuilder = 1u << 14;
  // One builder per 16384 samples, plus one, up to builders_: 1000 entries of 64 samples give
  // 64000 / 16384 + 1 = 4.
  const auto builders =
      static_cast<unsigned>(std::min<std::size_t>(builders_, entries * count / perBuilder + 1));
  platform::ParallelFor(static_cast<std::size_t>(cols_), builders,
                        [&](std::size_t i) { BuildColumn(a, static_cast<std::int32_t>(i)); });
  slot.level = {side,
                count,
                entries,
                samples,
                spreads,
                means,
                sums,
                highs,
                roots,
                highShares,
                lowShares,
                hasCells ? cells : nullptr,
                hasCells ? highRoots : nullptr};
}

void DomainCache::Clear() {
  for (Slot& slot : slots_) {
    slot.level = {};
    // Relaxed order is enough because no other thread may use the cache at this point.
    slot.built.store(false, std::memory_order_relaxed);
  }
}

// Pointers obtained from Level or Fetch dangle after this. Calling it again is harmless, since
// released slots are null.
void DomainCache::Destroy() {
  Clear();
  for (Slot& slot : slots_) {
    if (slot.memory != nullptr) platform::HeapRelease(slot.memory);
    slot.memory = nullptr;
    slot.bytes = 0;
  }
  levelCount_ = 0;
  cols_ = 0;
  rows_ = 0;
}

std::size_t DomainCache::Bytes() const {
  std::size_t total = 0;
  for (const Slot& slot : slots_) total += slot.bytes;
  return total;
}

}  // namespace fif
