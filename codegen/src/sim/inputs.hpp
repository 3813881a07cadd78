// The checks every evaluator makes of its input tensors.
#pragma once

#include <expected>
#include <span>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/sim/sim_error.hpp"
#include "vorn/codegen/sim/tensor.hpp"

namespace vorn::codegen::sim::detail {

/// Succeeds when there is one tensor per expected shape, each of that shape and holding as
/// many elements as it gives. Errors in that order: `InputCount`, then per input in order
/// `InputShape`, `InputData`.
[[nodiscard]] std::expected<void, SimError> check_inputs(
    std::span<const Tensor> inputs, std::span<const graph::TensorShape* const> expected);

}  // namespace vorn::codegen::sim::detail
