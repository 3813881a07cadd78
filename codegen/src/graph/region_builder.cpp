// RegionBuilder: building a repeat body in its own scope.
#include "vorn/codegen/graph/region_builder.hpp"

#include "scope.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::graph {

// The argument ids become the body's first known values, each paired with the shape at the same
// position, so argument_shapes must be at least as long as arguments. The counters are references
// to the graph's own, so ids stay unique across the whole graph.
RegionBuilder::RegionBuilder(std::vector<ValueId> arguments,
                             std::vector<TensorShape> argument_shapes,
                             std::uint32_t& next_operation, std::uint32_t& next_value,
                             const detail::CurrentScope& current, std::size_t depth)
    : arguments_(std::move(arguments)),
      values_(arguments_.begin(), arguments_.end()),
      next_operation_(next_operation),
      next_value_(next_value),
      current_(current),
      depth_(depth) {
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    shapes_.emplace(arguments_[i], std::move(argument_shapes[i]));
  }
}

std::expected<ValueId, GraphError> RegionBuilder::inferred_result(
    const OperationKind& kind, support::ListRef<ValueId> inputs) {
  // The builder only accepts operations while it is the current scope, that is, during its own
  // build callback; otherwise the call returns GraphBusy.
  if (!current_.is(this)) return std::unexpected(GraphError::GraphBusy{});
  // The scope is made of this body's own containers at depth_, so its inputs may name only the
  // body's arguments and the results of its earlier operations.
  return detail::append_inferred(
      {operations_, values_, shapes_, next_operation_, next_value_, depth_}, kind, inputs);
}

std::expected<std::vector<ValueId>, GraphError> RegionBuilder::operation(
    const OperationKind& kind, support::ListRef<ValueId> inputs,
    support::ListRef<TensorShape> result_shapes) {
  if (!current_.is(this)) return std::unexpected(GraphError::GraphBusy{});
  return detail::append_operation(
      {operations_, values_, shapes_, next_operation_, next_value_, depth_}, kind, inputs,
      result_shapes);
}

std::optional<TensorShape> RegionBuilder::value_shape(ValueId value) const {
  const auto found = shapes_.find(value);
  if (found == shapes_.end()) return std::nullopt;
  return found->second;
}

// Consumes the builder. Every yield must be one of the body's values; the region then takes over
// the arguments, operations, yields and shapes.
std::expected<Region, GraphError> RegionBuilder::finish(std::vector<ValueId> yields) && {
  VORN_TRY_VOID(detail::validate_inputs(values_, yields));
  return Region{std::move(arguments_), std::move(operations_), std::move(yields),
                std::move(shapes_)};
}

// Operations are written one to a line through Operation's operator<<, indented two blanks.
std::ostream& operator<<(std::ostream& out, const RegionBuilder& builder) {
  out << "region builder (arguments ";
  support::print_list(out, builder.arguments()) << ") {\n";
  for (const Operation& operation : builder.operations()) out << "  " << operation << '\n';
  return out << '}';
}

}  // namespace vorn::codegen::graph
