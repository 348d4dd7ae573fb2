#pragma once
// Domain blocks of the plane being coded, one table per quadtree level, each block
// cut and point-sampled on first use and kept until the plane is done. Entry (L, i, j)
// is the 2n x 2n window at column i * step, row j * step, sampled down to n x n with
// n = R >> L. A level's table is allocated the first time that level is asked for.
#include <cstdint>

class Square;

class DomainCache {
 public:
  DomainCache() = default;
  ~DomainCache();
  DomainCache(const DomainCache&) = delete;
  DomainCache& operator=(const DomainCache&) = delete;

  void Create(std::uint8_t levelCount, std::int32_t domainCols, std::int32_t domainRows);
  // The plane that Fetch cuts from, with its row stride, and the grid step.
  void SetPlane(const std::uint8_t* plane, std::int16_t width, std::uint8_t step);
  Square& Fetch(unsigned level, std::int32_t i, std::int32_t j, std::uint16_t side);
  void Clear();
  void Destroy();

 private:
  Square** tables_[8] = {};
  std::uint8_t levelCount_ = 0;
  std::int32_t cols_ = 0;
  std::int32_t rows_ = 0;
  const std::uint8_t* plane_ = nullptr;
  std::int16_t width_ = 0;
  std::uint8_t step_ = 0;
};
