// ListRef, a borrowed read-only list parameter for vectors, arrays, spans and braced lists.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <ranges>
#include <span>
#include <type_traits>
#include <vector>

namespace vorn::support {

/// A read-only view of consecutive elements of type `T`, for parameters that only read a list
/// during one call. It converts implicitly from any contiguous range of `T` (a `std::vector`,
/// `std::array`, `std::span` or built-in array) and from a braced list such as `{a, b}`, whose
/// elements live until the end of the call's full expression; `{}` is the empty list. A
/// `ListRef` never owns its elements: keep it no longer than the call it was passed to.
template <class T>
class ListRef {
 public:
  using value_type = T;
  using iterator = const T*;

  /// The empty list.
  constexpr ListRef() noexcept = default;
  /// The elements of a braced list.
  constexpr ListRef(std::initializer_list<T> elements) noexcept  // NOLINT: implicit by design
      : elements_(elements.begin(), elements.size()) {}
  /// The elements of a contiguous range, in order.
  template <std::ranges::contiguous_range Range>
  requires std::ranges::sized_range<const Range> &&
      std::same_as<std::remove_cv_t<std::ranges::range_value_t<const Range>>, T> &&
      (!std::same_as<std::remove_cvref_t<Range>, ListRef>)constexpr ListRef(
          const Range& elements) noexcept  // NOLINT: implicit by design
      : elements_(std::ranges::data(elements), std::ranges::size(elements)) {}

  [[nodiscard]] constexpr iterator begin() const noexcept { return elements_.data(); }
  [[nodiscard]] constexpr iterator end() const noexcept { return begin() + size(); }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return elements_.size(); }
  [[nodiscard]] constexpr bool empty() const noexcept { return elements_.empty(); }
  [[nodiscard]] constexpr const T* data() const noexcept { return elements_.data(); }
  /// Element `index`, which must be below `size()`.
  [[nodiscard]] constexpr const T& operator[](std::size_t index) const noexcept {
    return elements_[index];
  }
  /// The view as a span; a `std::span<const T>` also converts from a `ListRef` directly.
  [[nodiscard]] constexpr std::span<const T> span() const noexcept { return elements_; }
  /// An owned copy of the elements.
  [[nodiscard]] std::vector<T> to_vector() const { return {begin(), end()}; }

 private:
  std::span<const T> elements_;
};

}  // namespace vorn::support
