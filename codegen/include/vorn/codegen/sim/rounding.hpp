// Rounding of float32 values to the element precisions of mid-level values.
#pragma once

#include "vorn/codegen/mid/precision.hpp"

namespace vorn::codegen::sim {

/// `value` rounded to `precision`, returned as the float32 that the rounded value stands for:
/// - `F32`: unchanged;
/// - `F16`: IEEE binary16, round to nearest even, subnormals kept, beyond 65504 by half a step
///   or more to infinity;
/// - `F8F143 { s }`: the code c (1 sign, 4 exponent bits of bias 7, 3 mantissa bits, no
///   infinities, largest magnitude 448) nearest to `value` / 2^s, ties to even, magnitudes
///   beyond 448 and infinities saturating to +-448; the result is decode(c) x 2^s, which is
///   infinity only when it exceeds the float32 range (a scale exponent above 119).
/// A NaN stays the same NaN; a zero keeps its sign, and so does a value that rounds to zero.
[[nodiscard]] float round_to(const mid::Precision& precision, float value);

}  // namespace vorn::codegen::sim
