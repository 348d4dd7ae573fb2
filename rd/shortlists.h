#pragma once
// Every searched node's shortlist of domain pool vectors, kept between searches. The
// vector numbers are packed at the bits the pool's count needs (17 for the usual grid
// of about 128 x 128 positions, against 32), and each list starts on a word of its own,
// so that workers filling different lists never write the same word.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fif::rd {

inline constexpr std::uint32_t kNoCandidate = 0xFFFFFFFF;

class Shortlists {
 public:
  // `lists` lists of `length` entries, each entry a vector number below `vectors` or
  // kNoCandidate; every entry starts as kNoCandidate.
  void Assign(std::size_t lists, unsigned length, std::uint32_t vectors) {
    bits_ = std::max(1u, static_cast<unsigned>(std::bit_width(vectors)));
    none_ = (std::uint64_t{1} << bits_) - 1;
    length_ = length;
    wordsPerList_ = (std::size_t{length} * bits_ + 63) / 64;
    words_.assign(lists * wordsPerList_, ~std::uint64_t{0});
  }

  unsigned Length() const { return length_; }

  std::uint32_t Get(std::size_t list, unsigned entry) const {
    const std::uint64_t* w = words_.data() + list * wordsPerList_;
    const std::size_t bit = std::size_t{entry} * bits_;
    const unsigned shift = bit % 64;
    std::uint64_t v = w[bit / 64] >> shift;
    if (shift + bits_ > 64) v |= w[bit / 64 + 1] << (64 - shift);
    v &= none_;
    return v == none_ ? kNoCandidate : static_cast<std::uint32_t>(v);
  }

  void Set(std::size_t list, unsigned entry, std::uint32_t vector) {
    std::uint64_t* w = words_.data() + list * wordsPerList_;
    const std::uint64_t v = vector == kNoCandidate ? none_ : vector;
    const std::size_t bit = std::size_t{entry} * bits_;
    const unsigned shift = bit % 64;
    w[bit / 64] = (w[bit / 64] & ~(none_ << shift)) | (v << shift);
    if (shift + bits_ > 64) {
      const unsigned high = 64 - shift;
      w[bit / 64 + 1] = (w[bit / 64 + 1] & ~(none_ >> high)) | (v >> high);
    }
  }

 private:
  unsigned bits_ = 1;
  std::uint64_t none_ = 1;
  unsigned length_ = 0;
  std::size_t wordsPerList_ = 0;
  std::vector<std::uint64_t> words_;
};

}  // namespace fif::rd
