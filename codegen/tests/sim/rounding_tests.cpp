// Rounding to F16 and F8F143: every code, the ties between neighbours, and the range edges.
#include "vorn/codegen/sim/rounding.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vorn::codegen::sim {
namespace {

using mid::Precision;

constexpr float infinity = std::numeric_limits<float>::infinity();

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The value of a positive binary16 code below the infinities.
float half(std::uint32_t code) {
  const std::uint32_t exponent = code >> 10;
  const float mantissa = static_cast<float>(code & 0x3FFU);
  if (exponent == 0) return std::ldexp(mantissa, -24);
  return std::ldexp(1.0F + mantissa / 1024.0F, static_cast<int>(exponent) - 15);
}

// The value of a positive F8F143 code (0x7F is no number), times 2^scale.
float f8(std::uint32_t code, int scale) {
  const std::uint32_t exponent = code >> 3;
  const float mantissa = static_cast<float>(code & 0x7U);
  if (exponent == 0) return std::ldexp(mantissa, -9 + scale);
  return std::ldexp(1.0F + mantissa / 8.0F, static_cast<int>(exponent) - 7 + scale);
}

// Every code stands for itself, and between two neighbours the midpoint goes to the even
// code and anything off the midpoint to the nearer one; the same for the negatives.
template <class Value>
void expect_codes_and_ties(const Precision& precision, std::uint32_t last_code, Value value) {
  for (std::uint32_t code = 0; code < last_code; ++code) {
    const float low = value(code);
    const float high = value(code + 1);
    const float middle = low + (high - low) / 2;
    const float even = code % 2 == 0 ? low : high;
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(round_to(precision, low), low);
    EXPECT_EQ(round_to(precision, -low), -low);
    EXPECT_EQ(round_to(precision, middle), even);
    EXPECT_EQ(round_to(precision, -middle), -even);
    EXPECT_EQ(round_to(precision, std::nextafter(middle, 0.0F)), low);
    EXPECT_EQ(round_to(precision, std::nextafter(middle, infinity)), high);
  }
}

TEST(Rounding, F16CodesAndTies) {
  // 0x7BFF is 65504, the largest half.
  expect_codes_and_ties(Precision::F16{}, 0x7BFF, half);
}

TEST(Rounding, F8F143CodesAndTiesAtEveryScaleTried) {
  // 0x7E is 448, the largest code.
  for (const int scale : {-3, 0, 2, 100}) {
    SCOPED_TRACE("scale exponent " + std::to_string(scale));
    expect_codes_and_ties(Precision::F8F143{static_cast<std::int8_t>(scale)}, 0x7E,
                          [&](std::uint32_t code) { return f8(code, scale); });
  }
}

TEST(Rounding, RangeEdgesSignsAndNaN) {
  struct Case {
    std::string name;
    Precision precision;
    float value;
    float expected;
  };
  const Precision f16 = Precision::F16{};
  const Precision e0 = Precision::F8F143{0};
  const Case cases[] = {
      {"F16 just below the overflow midpoint", f16, 65519.996F, 65504.0F},
      {"F16 overflow midpoint", f16, 65520.0F, infinity},
      {"F16 negative overflow", f16, -1.0e6F, -infinity},
      {"F16 infinity", f16, infinity, infinity},
      {"F16 tie below the smallest subnormal", f16, 0x1p-25F, 0.0F},
      {"F16 just above it", f16, 0x1.000002p-25F, 0x1p-24F},
      {"F16 a tenth", f16, 0.1F, 0.0999755859375F},
      {"F8 largest", e0, 448.0F, 448.0F},
      {"F8 saturates above the largest", e0, 464.0F, 448.0F},
      {"F8 saturates far above", e0, 1.0e30F, 448.0F},
      {"F8 saturates infinity", e0, infinity, 448.0F},
      {"F8 saturates negative infinity", e0, -infinity, -448.0F},
      {"F8 tie below the smallest subnormal", e0, 0x1p-10F, 0.0F},
      {"F8 subnormal", e0, 0.013F, 0.013671875F},
      {"F8 scale 2: a value stands for four times its code", Precision::F8F143{2}, 1.1F, 1.125F},
      {"F8 scale 2 saturates at 1792", Precision::F8F143{2}, 2000.0F, 1792.0F},
      {"F8 scale -3 saturates at 56", Precision::F8F143{-3}, 100.0F, 56.0F},
      {"F8 scale -3 normal", Precision::F8F143{-3}, 0.013F, 0.0126953125F},
      {"F8 scale 127 beyond the float range", Precision::F8F143{127},
       std::numeric_limits<float>::max(), infinity},
      {"F8 scale 127 within it", Precision::F8F143{127}, 0x1p127F, 0x1p127F},
      {"F32 unchanged", Precision::F32{}, 0.1F, 0.1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bits(round_to(c.precision, c.value)), bits(c.expected));
  }
  for (const Precision& precision : {f16, e0, Precision(Precision::F8F143{-3}), Precision(Precision::F32{})}) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bits(round_to(precision, nan)), bits(nan));
    EXPECT_EQ(bits(round_to(precision, -nan)), bits(-nan));
    EXPECT_EQ(bits(round_to(precision, -0.0F)), bits(-0.0F));
    // A value too small for the format becomes a zero of its sign.
    EXPECT_EQ(bits(round_to(precision, -0x1p-140F)),
              bits(precision.is<Precision::F32>() ? -0x1p-140F : -0.0F));
  }
}

}  // namespace
}  // namespace vorn::codegen::sim
