// Small compilations built in C++ for the driver's tests.
#pragma once

#include "compilation.hpp"

namespace vorn::vornc::testing {

/// x [8, 32] (F32, by rows), w [32, 32] (F16, replicated): y = gelu(x @ w) + x.
[[nodiscard]] Compilation residual_gemm(std::uint16_t tiles);

/// A repeat of 2 iterations over a sequence of two [16, 16] weights: h = gelu(h @ w[i]).
[[nodiscard]] Compilation weight_loop(std::uint16_t tiles);

}  // namespace vorn::vornc::testing
