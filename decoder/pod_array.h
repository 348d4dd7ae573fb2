#pragma once
// A growable array of plain records on the process heap. It reports a failed
// allocation through its result instead of throwing: the decoder core throws nothing,
// and its buffers grow with input whose size it learns only while reading it.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/heap.h"

namespace fif {

template <typename T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  ~PodArray() { Free(); }
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;

  // Makes room for `count` items in all; false when the heap refuses.
  bool Reserve(std::size_t count) {
    if (count <= capacity_) return true;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    auto* grown = static_cast<T*>(platform::TryHeapAllocate(count * sizeof(T)));
    if (grown == nullptr) return false;
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), items_, size_ * sizeof(T));
    Free();
    items_ = grown;
    capacity_ = count;
    return true;
  }

  // Sets the size to `count` items, all bytes zero.
  bool AssignZeros(std::size_t count) {
    size_ = 0;
    if (!Reserve(count)) return false;
    if (count > 0) std::memset(static_cast<void*>(items_), 0, count * sizeof(T));
    size_ = count;
    return true;
  }

  // Sets the size to `count` items; items past the old size are left unset. Growing
  // step by step costs amortised constant time per item.
  bool Resize(std::size_t count) {
    if (count > capacity_ && !Reserve(count < 2 * capacity_ ? 2 * capacity_ : count)) return false;
    size_ = count;
    return true;
  }

  bool Push(const T& item) {
    if (size_ == capacity_ && !Reserve(capacity_ < 64 ? 64 : capacity_ * 2)) return false;
    items_[size_++] = item;
    return true;
  }

  void Clear() { size_ = 0; }

  // Exchanges the contents with `other`: a buffer handed on without a copy.
  void Swap(PodArray& other) {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* data() { return items_; }
  const T* data() const { return items_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  void Free() {
    if (items_ != nullptr) platform::HeapRelease(items_);
    items_ = nullptr;
    capacity_ = 0;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace fif
