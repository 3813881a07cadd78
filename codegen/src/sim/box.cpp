// Boxes of logical indices.
#include "src/sim/box.hpp"

namespace vorn::codegen::sim::detail {

Box Box::whole(const graph::TensorShape& shape) {
  // Starts at zero on every axis and ends at the extents.
  return Box{std::vector<std::uint32_t>(shape.rank(), 0), shape.dimensions};
}

std::uint64_t Box::elements() const {
  std::uint64_t count = 1;
  for (std::size_t axis = 0; axis < start.size(); ++axis) {
    // An axis whose end is not past its start contributes 0. A rank-0 box holds 1 index.
    count *= end[axis] > start[axis] ? end[axis] - start[axis] : 0;
  }
  return count;
}

std::vector<std::uint64_t> row_major_strides(const graph::TensorShape& shape) {
  std::vector<std::uint64_t> strides(shape.rank(), 1);
  for (std::size_t axis = shape.rank(); axis > 1; --axis) {
    // For example, shape [2, 3, 4] gives strides [12, 4, 1].
    strides[axis - 2] = strides[axis - 1] * shape.dimensions[axis - 1];
  }
  return strides;
}

}  // namespace vorn::codegen::sim::detail
