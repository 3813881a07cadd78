// The checks of input tensors.
#include "src/sim/inputs.hpp"

#include <cstddef>
#include <optional>

namespace vorn::codegen::sim::detail {

// Only the first problem is reported. A count mismatch comes before any per-input check, and for
// each input in order its shape is checked before its data length.
std::expected<void, SimError> check_inputs(std::span<const Tensor> inputs,
                                           std::span<const graph::TensorShape* const> expected) {
  if (inputs.size() != expected.size()) {
    return std::unexpected(SimError::InputCount{expected.size(), inputs.size()});
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].shape != *expected[i]) {
      return std::unexpected(SimError::InputShape{i, *expected[i], inputs[i].shape});
    }
    if (inputs[i].data.size() != inputs[i].shape.elements()) {
      return std::unexpected(
          SimError::InputData{i, inputs[i].shape.elements(), inputs[i].data.size()});
    }
  }
  return {};
}

// Once one shape's element count overflows, later shapes are ignored, so `check` reports the first
// such shape. `largest_` changes only on a strictly larger count, so among equal counts the
// earliest shape is kept.
void Sizes::add(const graph::TensorShape& shape) {
  if (overflowing_) return;
  const std::optional<std::uint64_t> elements = shape.checked_elements();
  if (!elements) {
    overflowing_ = shape;
    return;
  }
  if (*elements > largest_elements_) {
    largest_elements_ = *elements;
    largest_ = shape;
  }
}

std::expected<void, SimError> Sizes::check() const {
  if (overflowing_) return std::unexpected(SimError::TooLarge{*overflowing_});
  return {};
}

}  // namespace vorn::codegen::sim::detail
