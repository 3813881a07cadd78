// Comparison by encoding and rendering of Tensor.
#include "vorn/codegen/sim/tensor.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vorn::codegen::sim {

// Elements are compared by bit pattern, so identical NaNs compare equal while +0 and -0 do not.
bool same_bits(const Tensor& left, const Tensor& right) {
  if (left.shape != right.shape || left.data.size() != right.data.size()) return false;
  for (std::size_t i = 0; i < left.data.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(left.data[i]) != std::bit_cast<std::uint32_t>(right.data[i])) {
      return false;
    }
  }
  return true;
}

// At most 32 elements are printed. A 40-element tensor shows 32 values, then ", ... (40
// elements)".
std::ostream& operator<<(std::ostream& out, const Tensor& tensor) {
  constexpr std::size_t shown = 32;
  out << tensor.shape << " {";
  for (std::size_t i = 0; i < tensor.data.size() && i < shown; ++i) {
    out << (i == 0 ? "" : ", ") << tensor.data[i];
  }
  if (tensor.data.size() > shown) out << ", ... (" << tensor.data.size() << " elements)";
  return out << '}';
}

}  // namespace vorn::codegen::sim
