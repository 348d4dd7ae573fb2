#include "encoder/domain_cache.h"

#include <cstring>

#include "platform/heap.h"
#include "square/square.h"

DomainCache::~DomainCache() { Destroy(); }

void DomainCache::Create(std::uint8_t levelCount, std::int32_t domainCols, std::int32_t domainRows) {
  Destroy();
  levelCount_ = levelCount;
  cols_ = domainCols > 0 ? domainCols : 0;
  rows_ = domainRows > 0 ? domainRows : 0;
}

void DomainCache::SetPlane(const std::uint8_t* plane, std::int16_t width, std::uint8_t step) {
  plane_ = plane;
  width_ = width;
  step_ = step;
}

Square& DomainCache::Fetch(unsigned level, std::int32_t i, std::int32_t j, std::uint16_t side) {
  const std::size_t entries = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  Square**& table = tables_[level];
  if (table == nullptr) {
    table = static_cast<Square**>(platform::HeapAllocate(entries * sizeof(Square*)));
    std::memset(table, 0, entries * sizeof(Square*));
  }
  Square*& entry = table[static_cast<std::size_t>(i) * rows_ + j];
  if (entry == nullptr) {
    entry = new Square;
    entry->ExtractDomain(plane_, width_, i * step_, j * step_, side, 2);
  }
  return *entry;
}

void DomainCache::Clear() {
  const std::size_t entries = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  for (unsigned level = 0; level < levelCount_; ++level) {
    Square** table = tables_[level];
    if (table == nullptr) continue;
    for (std::size_t e = 0; e < entries; ++e) {
      delete table[e];
      table[e] = nullptr;
    }
  }
}

void DomainCache::Destroy() {
  Clear();
  for (auto& table : tables_) {
    if (table != nullptr) platform::HeapRelease(table);
    table = nullptr;
  }
  levelCount_ = 0;
}
