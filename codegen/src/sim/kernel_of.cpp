// The element kernels of mid-level operations and tile-level kernel runs.
#include "src/sim/kernel_of.hpp"

namespace vorn::codegen::sim::detail {

// Each kernel variant becomes the matching element kernel; `Gemm` and `FlashAttention` carry their
// `accumulate` precision along.
ElementKernel kernel_of(const mid::MidKernel& kernel) {
  using K = mid::MidKernel;
  return kernel.visit(support::overloaded{
      [](const K::Gemm& k) -> ElementKernel { return ElementKernel::Gemm{k.accumulate}; },
      [](const K::Gelu&) -> ElementKernel { return ElementKernel::Gelu{}; },
      [](const K::Add&) -> ElementKernel { return ElementKernel::Add{}; },
      [](const K::FlashAttention& k) -> ElementKernel {
        return ElementKernel::FlashAttention{k.accumulate};
      },
  });
}

// A cast becomes `Cast` to its target precision and a rearrange becomes `Copy`. A repeat also maps
// to `Copy`, but the mid-level evaluator sends repeats to `run_repeat` before it asks for a
// kernel.
ElementKernel kernel_of(const mid::MidOperationKind& kind) {
  using K = mid::MidOperationKind;
  return kind.visit(support::overloaded{
      [](const K::Kernel& k) { return kernel_of(k.kernel); },
      [](const K::CastPrecision& k) -> ElementKernel { return ElementKernel::Cast{k.to}; },
      [](const K::Rearrange&) -> ElementKernel { return ElementKernel::Copy{}; },
      [](const K::Repeat&) -> ElementKernel { return ElementKernel::Copy{}; },
  });
}

// A tile-level `Kernel` defers to the mid-level overload, so both levels compute the same element
// kernels.
ElementKernel kernel_of(const low::LowKernel& kernel) {
  using K = low::LowKernel;
  return kernel.visit(support::overloaded{
      [](const K::Kernel& k) { return kernel_of(k.kernel); },
      [](const K::Cast& k) -> ElementKernel { return ElementKernel::Cast{k.to}; },
      [](const K::Rearrange&) -> ElementKernel { return ElementKernel::Copy{}; },
  });
}

}  // namespace vorn::codegen::sim::detail
