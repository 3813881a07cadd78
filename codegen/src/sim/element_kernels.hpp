// The element kernels every evaluator shares: output elements computed from logical operands.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "src/sim/box.hpp"
#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid/precision.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::sim::detail {

/// A dense logical operand: its shape and its elements in row-major order.
struct Operand {
  const graph::TensorShape* shape;
  std::span<const float> data;
};

/// The cases of `ElementKernel`.
struct ElementKernelCases {
  struct Gemm {
    mid::AccumulationPrecision accumulate;
  };
  struct Gelu {};
  struct Add {};
  struct FlashAttention {
    mid::AccumulationPrecision accumulate;
  };
  /// Rounds to `to`.
  struct Cast {
    mid::Precision to;
  };
  /// Keeps every element: a rearrangement.
  struct Copy {};
};

/// What one operation computes per element.
struct ElementKernel
    : ElementKernelCases,
      support::Tagged<ElementKernelCases::Gemm, ElementKernelCases::Gelu, ElementKernelCases::Add,
                      ElementKernelCases::FlashAttention, ElementKernelCases::Cast,
                      ElementKernelCases::Copy> {
  using Tagged::Tagged;
};

/// `Gemm`, `Gelu`, `Add`, `FlashAttention`, `Cast` or `Rearrange`.
std::ostream& operator<<(std::ostream& out, const ElementKernel& kernel);

/// Succeeds when operands of shapes `inputs` give a result of shape `output` under `kernel`:
/// the kernel's number of operands, and the shape the operands infer equal to `output`.
/// Otherwise what is wrong, e.g. "Gelu of [2, 3] gives [2, 3], not the result's [3, 3]".
[[nodiscard]] std::expected<void, std::string> check_shapes(
    const ElementKernel& kernel, std::span<const graph::TensorShape* const> inputs,
    const graph::TensorShape& output);

/// The elements of `box` of the result of shape `output`, in row-major order over the box,
/// rounded to `precision`, written to `out` (`box.elements()` long). The operands must have
/// passed `check_shapes`.
void compute(const ElementKernel& kernel, std::span<const Operand> inputs,
             const graph::TensorShape& output, const Box& box, const mid::Precision& precision,
             std::span<float> out);

}  // namespace vorn::codegen::sim::detail
