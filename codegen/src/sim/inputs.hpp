// The checks every evaluator makes of its input tensors and of the sizes of its values.
#pragma once

#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/sim/sim_error.hpp"
#include "vorn/codegen/sim/tensor.hpp"

namespace vorn::codegen::sim::detail {

/// Succeeds when there is one tensor per expected shape, each of that shape and holding as
/// many elements as it gives. Errors in that order: `InputCount`, then per input in order
/// `InputShape`, `InputData`.
[[nodiscard]] std::expected<void, SimError> check_inputs(
    std::span<const Tensor> inputs, std::span<const graph::TensorShape* const> expected);

/// The shapes a run stores values of: each must have an element count that fits in 64 bits.
class Sizes {
 public:
  /// Takes `shape` into account.
  void add(const graph::TensorShape& shape);
  /// `TooLarge` with the first shape whose element count overflows, if any.
  [[nodiscard]] std::expected<void, SimError> check() const;
  /// Runs `run` (which returns the evaluation's result) and turns a failure to allocate into
  /// `TooLarge` with the largest shape added.
  template <class Run>
  [[nodiscard]] std::expected<std::vector<Tensor>, SimError> guard(Run&& run) const {
    try {
      return run();
    } catch (const std::bad_alloc&) {
      return std::unexpected(SimError::TooLarge{largest_});
    } catch (const std::length_error&) {
      return std::unexpected(SimError::TooLarge{largest_});
    }
  }

 private:
  std::optional<graph::TensorShape> overflowing_;
  graph::TensorShape largest_;
  std::uint64_t largest_elements_ = 0;
};

}  // namespace vorn::codegen::sim::detail
