// Rounding of float32 values to F16 and F8F143.
#include "vorn/codegen/sim/rounding.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::codegen::sim {
namespace {

// `scaled` (non-negative, below 2^53) rounded to an integer, ties to even.
double round_half_even(double scaled) {
  const double floor = std::floor(scaled);
  const double fraction = scaled - floor;
  if (fraction > 0.5) return floor + 1.0;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// The magnitude `a` (finite, non-negative) rounded to a binary format with `mantissa_bits`
// fraction bits whose smallest normal exponent is `min_exponent`; subnormals below it.
double round_magnitude(double a, int mantissa_bits, int min_exponent) {
  int exponent = 0;
  (void)std::frexp(a, &exponent);  // a = f x 2^exponent with f in [0.5, 1)
  const int binade = a < std::ldexp(1.0, min_exponent) ? min_exponent : exponent - 1;
  const int quantum = binade - mantissa_bits;
  return std::ldexp(round_half_even(std::ldexp(a, -quantum)), quantum);
}

float round_f16(float value) {
  if (std::isnan(value)) return value;
  const double a = std::fabs(static_cast<double>(value));
  // 65520 lies halfway between the largest half, 65504, and 2^16: it and all above overflow.
  if (a >= 65520.0) return std::copysign(std::numeric_limits<float>::infinity(), value);
  return std::copysign(static_cast<float>(round_magnitude(a, 10, -14)), value);
}

float round_f8f143(float value, std::int8_t scale_exponent) {
  if (std::isnan(value)) return value;
  const double a = std::fabs(std::ldexp(static_cast<double>(value), -scale_exponent));
  const double code = a >= 448.0 ? 448.0 : round_magnitude(a, 3, -6);
  const double result = std::ldexp(code, scale_exponent);
  if (result > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::copysign(std::numeric_limits<float>::infinity(), value);
  }
  return std::copysign(static_cast<float>(result), value);
}

}  // namespace

float round_to(const mid::Precision& precision, float value) {
  return precision.visit(support::overloaded{
      [&](const mid::Precision::F8F143& p) { return round_f8f143(value, p.scale_exponent); },
      [&](const mid::Precision::F16&) { return round_f16(value); },
      [&](const mid::Precision::F32&) { return value; },
  });
}

}  // namespace vorn::codegen::sim
