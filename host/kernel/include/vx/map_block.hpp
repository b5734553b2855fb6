// Equal-sized maps held in one block of memory a kernel owns, for results
// the kernel writes in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "vx/maps.hpp"

namespace vx {

// A block's memory, its values unset until the kernel writes every one. A
// large block is asked for in huge pages where the system has them, so that
// its first touch costs a page fault per 2 MB instead of one per 4 KB.
class MapBlockMemory {
 public:
  // Huge pages are asked for blocks of at least one such page.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  MapBlockMemory() = default;
  explicit MapBlockMemory(std::size_t bytes) {
    if (bytes == 0) return;
#if defined(__linux__)
    if (bytes >= kHugePage) {
      // Mapped a huge page longer than asked, then cut to a huge-page
      // boundary, so that the block's pages can be huge ones.
      const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) throw std::bad_alloc();
      const auto start = reinterpret_cast<std::uintptr_t>(mapped);
      const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
      if (aligned > start) munmap(mapped, aligned - start);
      const std::uintptr_t tail = aligned + length;
      const std::uintptr_t mappedEnd = start + length + kHugePage;
      if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
      data_ = reinterpret_cast<void*>(aligned);
      mapped_ = length;
      madvise(data_, length, MADV_HUGEPAGE);  // a request only: refused, the pages stay small
    } else
#endif
    {
      data_ = std::malloc(bytes);
      if (data_ == nullptr) throw std::bad_alloc();
    }
#ifndef NDEBUG
    // Checked builds set every bit (a NaN, or -1), so that a value the
    // kernel leaves unwritten shows in the tests' comparisons.
    std::memset(data_, 0xFF, bytes);
#endif
  }
  MapBlockMemory(MapBlockMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}
  MapBlockMemory& operator=(MapBlockMemory&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  MapBlockMemory(const MapBlockMemory&) = delete;
  MapBlockMemory& operator=(const MapBlockMemory&) = delete;
  ~MapBlockMemory() { release(); }
  void* data() const { return data_; }

 private:
  void release() {
#if defined(__linux__)
    if (mapped_ != 0) {
      munmap(data_, mapped_);
      data_ = nullptr;
      mapped_ = 0;
      return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
  }
  void* data_ = nullptr;
  std::size_t mapped_ = 0;  // bytes mapped for the block, 0 when from malloc
};

// `count` maps of height x width in one MapBlockMemory.
template <typename T>
class MapBlock {
 public:
  MapBlock() = default;
  MapBlock(std::int32_t count, std::int32_t height, std::int32_t width)
      : count_(count > 0 ? count : 0),
        height_(height > 0 ? height : 0),
        width_(width > 0 ? width : 0),
        memory_(static_cast<std::size_t>(count_) * mapCount() * sizeof(T)) {}

  std::size_t size() const { return static_cast<std::size_t>(count_); }
  bool empty() const { return count_ == 0; }
  MapView<T> operator[](std::size_t m) const {
    return MapView<T>(static_cast<T*>(memory_.data()) + static_cast<std::ptrdiff_t>(m) * mapCount(),
                      height_, width_);
  }

 private:
  std::ptrdiff_t mapCount() const { return static_cast<std::ptrdiff_t>(height_) * width_; }
  std::int32_t count_ = 0;
  std::int32_t height_ = 0;
  std::int32_t width_ = 0;
  MapBlockMemory memory_;
};

}  // namespace vx
