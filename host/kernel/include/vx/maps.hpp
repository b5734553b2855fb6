// Maps, map sets and template elements shared by every kernel.
//
// A map is a column-major 2-D array: element (r, c), 0-based, lies at linear
// index r + c * height. MapView refers to data owned elsewhere (a caller's
// host array, read or written where it lies); MapBuffer owns its values (a
// kernel's result, copied into a host array by the entry). Linear indices are
// formed in std::ptrdiff_t so that height * width cannot overflow 32 bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx {

template <typename T>
class MapView {
 public:
  MapView() = default;
  MapView(T* data, std::int32_t height, std::int32_t width)
      : data_(data), height_(height), width_(width) {}

  std::int32_t height() const { return height_; }
  std::int32_t width() const { return width_; }
  std::ptrdiff_t count() const {
    return static_cast<std::ptrdiff_t>(height_) * static_cast<std::ptrdiff_t>(width_);
  }
  T* data() const { return data_; }

  T& operator[](std::ptrdiff_t linear) const { return data_[linear]; }
  T& operator()(std::int32_t row, std::int32_t col) const { return data_[index(row, col)]; }
  std::ptrdiff_t index(std::int32_t row, std::int32_t col) const {
    return static_cast<std::ptrdiff_t>(row) +
           static_cast<std::ptrdiff_t>(col) * static_cast<std::ptrdiff_t>(height_);
  }
  bool contains(std::int32_t row, std::int32_t col) const {
    return row >= 0 && row < height_ && col >= 0 && col < width_;
  }

 private:
  T* data_ = nullptr;
  std::int32_t height_ = 0;
  std::int32_t width_ = 0;
};

// An allocator whose elements made without a value are left unset (default
// initialised), so that a vector of numbers can be sized without a fill.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Asks for a MapBuffer whose values are left unset: for a kernel that writes
// every value before any is read, so that no page is touched twice (the
// kernel's threads take the first touch instead of the thread making it).
struct Unset {};
inline constexpr Unset kUnset{};

// A map that owns its values, zero-filled when made unless made Unset.
template <typename T>
class MapBuffer {
 public:
  MapBuffer() = default;
  MapBuffer(std::int32_t height, std::int32_t width)
      : height_(height > 0 ? height : 0), width_(width > 0 ? width : 0) {
    values_.assign(static_cast<std::size_t>(height_) * static_cast<std::size_t>(width_), T{});
  }
  MapBuffer(std::int32_t height, std::int32_t width, Unset)
      : height_(height > 0 ? height : 0), width_(width > 0 ? width : 0) {
    static_assert(std::is_trivially_default_constructible_v<T>,
                  "unset values must be plain numbers");
    values_.resize(static_cast<std::size_t>(height_) * static_cast<std::size_t>(width_));
#ifndef NDEBUG
    // Checked builds set every bit (a NaN, or -1), so that a value the
    // kernel leaves unwritten shows in the tests' comparisons.
    if (!values_.empty()) std::memset(values_.data(), 0xFF, values_.size() * sizeof(T));
#endif
  }

  std::int32_t height() const { return height_; }
  std::int32_t width() const { return width_; }
  std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(values_.size()); }
  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }
  // A copy of the values in linear order, for comparing a whole map.
  std::vector<T> values() const { return std::vector<T>(values_.begin(), values_.end()); }

  MapView<T> view() { return MapView<T>(values_.data(), height_, width_); }
  MapView<const T> view() const { return MapView<const T>(values_.data(), height_, width_); }
  T& operator[](std::ptrdiff_t linear) { return values_[static_cast<std::size_t>(linear)]; }
  const T& operator[](std::ptrdiff_t linear) const {
    return values_[static_cast<std::size_t>(linear)];
  }
  T& operator()(std::int32_t row, std::int32_t col) { return view()(row, col); }
  const T& operator()(std::int32_t row, std::int32_t col) const { return view()(row, col); }

 private:
  std::vector<T, UnsetAllocator<T>> values_;
  std::int32_t height_ = 0;
  std::int32_t width_ = 0;
};

using FloatMap = MapView<float>;
using ConstFloatMap = MapView<const float>;
using IntMap = MapView<std::int32_t>;
using ConstIntMap = MapView<const std::int32_t>;
using FloatBuffer = MapBuffer<float>;
using IntBuffer = MapBuffer<std::int32_t>;

// An ordered list of maps addressed by one linear index from 0; from the host
// it is the list of arrays held in a cell array, in linear cell order.
template <typename M>
using MapSetOf = std::vector<M>;
using MapSet = MapSetOf<FloatMap>;
using ConstMapSet = MapSetOf<ConstFloatMap>;
using IntMapSet = MapSetOf<IntMap>;

// Item `index` of a vector addressed by a signed index (a map, template or
// shift number, or a linear index), so that index formulas read as written.
template <typename Vector>
decltype(auto) at(Vector& vector, std::int64_t index) {
  return vector[static_cast<std::size_t>(index)];
}

// The extent of a grid sampled every `step` cells of a map `size` cells
// long: the quotient formed in double and floored. Requires step >= 1.
inline std::int32_t subsampledExtent(std::int32_t size, std::int32_t step) {
  return static_cast<std::int32_t>(
      std::floor(static_cast<double>(size) / static_cast<double>(step)));
}

// One element of a template. Orientation and scale are stored as floating
// values and become map indices by truncation toward zero.
struct TemplateElement {
  float row = 0.0f;
  float col = 0.0f;
  float orientation = 0.0f;
  float scale = 0.0f;
  float lambda = 0.0f;
  float logZ = 0.0f;
};

using Template = std::vector<TemplateElement>;

}  // namespace vx
