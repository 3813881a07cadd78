// Explicit conversion of a value to a format: a cast, then a rearrangement.
#include "vorn/codegen/mid/lowering.hpp"

#include <algorithm>

#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {

std::expected<MidValueId, LoweringError> ensure_format(MidValueId value, const TensorFormat& target,
                                                       graph::OperationId source,
                                                       const CostModel& costs, LoweringState& state,
                                                       std::vector<MidOperation>& operations) {
  // `target` may lie in `operations`, which the conversions below grow: make room first, with
  // `target` copied aside while the list moves (the state's values are kept in place below).
  if (operations.size() + 2 > operations.capacity()) {
    const TensorFormat copy = target;
    operations.reserve(std::max(operations.capacity() * 2, operations.size() + 2));
    return ensure_format(value, copy, source, costs, state, operations);
  }
  MidValueId current = value;
  // With room for the two values made below, creating them moves no value, so the
  // references into the state stay valid.
  state.reserve_values(2);
  VORN_TRY(const MidValue* read, state.get(value));
  const graph::ValueId origin = read->origin;
  const TensorType& original = read->tensor_type;
  const graph::TensorShape& shape = original.shape;
  const Precision& precision = original.format.precision;
  const Layout& layout = original.format.layout;

  if (precision != target.precision) {
    const MidValueId cast = state.value(origin, TensorType(shape, target.precision, layout));
    operations.push_back(MidOperation{source,
                                      {current},
                                      {cast},
                                      MidOperationKind::CastPrecision{precision, target.precision},
                                      std::nullopt,
                                      costs.cast_cost(shape, precision, target.precision)});
    current = cast;
  }
  if (layout != target.layout) {
    const MidValueId moved =
        state.value(origin, TensorType(shape, target.precision, target.layout));
    operations.push_back(
        MidOperation{source,
                     {current},
                     {moved},
                     MidOperationKind::Rearrange{layout, target.layout},
                     std::nullopt,
                     costs.rearrange_cost(shape, target.precision, layout, target.layout)});
    current = moved;
  }
  return current;
}

}  // namespace vorn::codegen::mid
