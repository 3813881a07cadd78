// Element counts that saturate instead of stopping on shapes beyond 64 bits.
#pragma once

#include <cstdint>
#include <limits>

#include "vorn/codegen/graph/tensor_shape.hpp"

namespace vorn::codegen::mid::detail {

/// The product of the extents of `shape`, saturating at the largest 64-bit count.
[[nodiscard]] inline std::uint64_t saturating_elements(const graph::TensorShape& shape) {
  return shape.checked_elements().value_or(std::numeric_limits<std::uint64_t>::max());
}

}  // namespace vorn::codegen::mid::detail
