// The checks of input tensors.
#include "src/sim/inputs.hpp"

#include <cstddef>

namespace vorn::codegen::sim::detail {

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

}  // namespace vorn::codegen::sim::detail
