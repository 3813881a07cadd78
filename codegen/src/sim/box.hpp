// Boxes of logical indices and the row-major walks over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vorn/codegen/graph/tensor_shape.hpp"

namespace vorn::codegen::sim::detail {

/// A box of logical indices: [start[a], end[a]) on each axis a.
struct Box {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> end;

  /// The whole of `shape`.
  [[nodiscard]] static Box whole(const graph::TensorShape& shape);
  /// The number of indices in the box.
  [[nodiscard]] std::uint64_t elements() const;
};

/// The row-major strides of every axis of `shape`.
[[nodiscard]] std::vector<std::uint64_t> row_major_strides(const graph::TensorShape& shape);

/// The sum of index[a] x strides[a].
[[nodiscard]] inline std::uint64_t offset(std::span<const std::uint32_t> index,
                                          std::span<const std::uint64_t> strides) {
  std::uint64_t result = 0;
  for (std::size_t axis = 0; axis < index.size(); ++axis) result += index[axis] * strides[axis];
  return result;
}

/// Calls `visit(index)` for every index of the first `axes` axes of `box` in row-major order
/// (once, with an empty index, when `axes` is 0); not at all when one of them is empty.
template <class Visit>
void for_each_index(const Box& box, std::size_t axes, Visit&& visit) {
  for (std::size_t axis = 0; axis < axes; ++axis) {
    if (box.start[axis] >= box.end[axis]) return;
  }
  std::vector<std::uint32_t> index(box.start.begin(),
                                   box.start.begin() + static_cast<std::ptrdiff_t>(axes));
  for (;;) {
    visit(std::span<const std::uint32_t>(index));
    std::size_t axis = axes;
    for (; axis > 0; --axis) {
      if (++index[axis - 1] < box.end[axis - 1]) break;
      index[axis - 1] = box.start[axis - 1];
    }
    if (axis == 0) return;
  }
}

}  // namespace vorn::codegen::sim::detail
