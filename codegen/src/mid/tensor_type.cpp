// Physical element counts and renderings of formats and types.
#include "vorn/codegen/mid/tensor_type.hpp"

#include "element_count.hpp"
#include "padding.hpp"

namespace vorn::codegen::mid {

// Counts the elements as stored. It takes the count from detail::padded_elements when that yields
// one, and otherwise the logical product of the extents from detail::saturating_elements.
std::uint64_t physical_elements(const graph::TensorShape& shape, const Layout& layout) {
  if (const auto padded = detail::padded_elements(layout, shape)) return *padded;
  return detail::saturating_elements(shape);
}

std::ostream& operator<<(std::ostream& out, const TensorFormat& format) {
  return out << format.precision << ' ' << format.layout;
}

std::ostream& operator<<(std::ostream& out, const TensorType& type) {
  // Prints the shape, then the format (its precision and layout), separated by single spaces.
  return out << type.shape << ' ' << type.format;
}

}  // namespace vorn::codegen::mid
