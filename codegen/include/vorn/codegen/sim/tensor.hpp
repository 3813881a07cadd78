// Tensor, a value's logical elements as the reference semantics read and produce them.
#pragma once

#include <ostream>
#include <vector>

#include "vorn/codegen/graph/tensor_shape.hpp"

namespace vorn::codegen::sim {

/// The logical (unpadded) elements of a value in row-major order, `shape.elements()` of them.
struct Tensor {
  graph::TensorShape shape;
  std::vector<float> data;

  /// Compares elements as floats: a NaN equals nothing. `same_bits` compares encodings.
  bool operator==(const Tensor&) const = default;
};

/// True when the shapes are equal and every element has the same bit pattern (so NaN equals a
/// NaN of the same encoding, and +0 differs from -0).
[[nodiscard]] bool same_bits(const Tensor& left, const Tensor& right);

/// `[2, 3] {1, 2, 3, 4, 5, 6}`, the elements shortened to the first 32 (`...` and the count).
std::ostream& operator<<(std::ostream& out, const Tensor& tensor);

}  // namespace vorn::codegen::sim
