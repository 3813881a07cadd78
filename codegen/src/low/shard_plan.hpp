// The checks of shard_extents on their own, for validating values before any shard is made.
#pragma once

#include <expected>

#include "vorn/codegen/low/low_lowering_error.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::low::detail {

/// The errors `shard_extents(tensor_type)` would return, without cutting anything.
[[nodiscard]] std::expected<void, LowLoweringError> check_shard_extents(
    const mid::TensorType& tensor_type);

}  // namespace vorn::codegen::low::detail
