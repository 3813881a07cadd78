// LoweringState: creation and reading of mid-level values.
#include "vorn/codegen/mid/lowering_state.hpp"

#include <algorithm>
#include <limits>

#include "vorn/support/fatal.hpp"

namespace vorn::codegen::mid {

// Ids are consecutive positions in `values`, starting from 0, so `id.index()` indexes the vector
// directly. Stopping once the size reaches the `uint32_t` maximum keeps the cast below from
// truncating.
MidValueId LoweringState::value(graph::ValueId origin, TensorType tensor_type) {
  if (values.size() >= std::numeric_limits<std::uint32_t>::max()) {
    support::fatal("mid-level value numbers exhausted");
  }
  const MidValueId id{static_cast<std::uint32_t>(values.size())};
  values.push_back(MidValue{id, std::move(tensor_type), origin});
  return id;
}

const MidValue& LoweringState::get(MidValueId id) const {
  // An id that has not been created yet ends the process here rather than reading outside the
  // vector.
  if (id.index() >= values.size()) support::fatal("mid-level value read before it was created");
  return values[id.index()];
}

void LoweringState::reserve_values(std::size_t count) {
  // When there is already room for `count` more values, nothing happens.
  if (values.capacity() - values.size() >= count) return;
  // Growth at least doubles the capacity so that repeated small requests do not each reallocate.
  // For example, with capacity 8, size 6 and a count of 5, the call reserves max(16, 11) = 16.
  values.reserve(std::max(2 * values.capacity(), values.size() + count));
}

std::ostream& operator<<(std::ostream& out, const LoweringState& state) {
  // Every value is written on its own line, in id order.
  for (const MidValue& value : state.values) out << value << '\n';
  return out;
}

}  // namespace vorn::codegen::mid
