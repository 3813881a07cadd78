// The element kernel of a mid-level operation and of a tile-level kernel run.
#pragma once

#include "src/sim/element_kernels.hpp"
#include "vorn/codegen/low/kernel_run.hpp"
#include "vorn/codegen/mid/mid_operation.hpp"

namespace vorn::codegen::sim::detail {

/// What a kernel computes per element: a `Gemm` accumulates in its `accumulate` precision.
[[nodiscard]] ElementKernel kernel_of(const mid::MidKernel& kernel);
/// The same for a mid-level operation other than a repeat (a repeat gives a copy, never used).
[[nodiscard]] ElementKernel kernel_of(const mid::MidOperationKind& kind);
/// The same for a tile-level kernel run.
[[nodiscard]] ElementKernel kernel_of(const low::LowKernel& kernel);

}  // namespace vorn::codegen::sim::detail
