// Explicit conversion of a value to a format: a cast, then a rearrangement.
#include "vorn/codegen/mid/lowering.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {

std::expected<MidValueId, LoweringError> ensure_format(MidValueId value, const TensorFormat& target,
                                                       graph::OperationId source,
                                                       const CostModel& costs, LoweringState& state,
                                                       std::vector<MidOperation>& operations) {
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
