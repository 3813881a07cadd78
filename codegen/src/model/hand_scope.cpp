// Reserved numbers and repeat bodies built by hand.
#include "hand_scope.hpp"

#include <limits>

#include "vorn/codegen/graph/shape_inference.hpp"
#include "vorn/support/fatal.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model::detail {

// Each run is half open: values are first_value up to but not including first_value + values, and
// likewise for operations. `reserve_numbers` checks that these sums stay below the counters'
// largest number before it builds a block.
NumberBlock::NumberBlock(std::uint32_t first_value, std::uint32_t values,
                         std::uint32_t first_operation, std::uint32_t operations) noexcept
    : next_value_(first_value),
      end_value_(first_value + values),
      next_operation_(first_operation),
      end_operation_(first_operation + operations) {}

// Hands out the current number, then steps past it. For example, a block starting at value 10 with
// 3 values gives 10, 11 and 12, and a fourth call stops fatally.
graph::ValueId NumberBlock::value() {
  if (next_value_ == end_value_) support::fatal("model value numbers ran past their reservation");
  return graph::ValueId{next_value_++};
}

graph::OperationId NumberBlock::operation() {
  if (next_operation_ == end_operation_) {
    support::fatal("model operation numbers ran past their reservation");
  }
  return graph::OperationId{next_operation_++};
}

// A block needs at least one operation, because the values are made as results of the first
// reserved operation. The bound `values > last - next_value` keeps next_value + values at or below
// the largest number. For example, with next_value at last - 15, asking for 16 values gives
// nothing. Since both counts then fit under that bound, the casts to 32 bits below lose nothing.
std::optional<NumberBlock> reserve_numbers(graph::ComputeGraph& graph, std::size_t values,
                                           std::size_t operations) {
  // The counters never issue their largest number.
  constexpr std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
  if (operations == 0 || values > last - graph.next_value() ||
      operations > last - graph.next_operation()) {
    return std::nullopt;
  }
  // The block is taken from the counters before the repeat below moves them, so it covers exactly
  // the numbers the body uses up.
  const NumberBlock block(graph.next_value(), static_cast<std::uint32_t>(values),
                          graph.next_operation(), static_cast<std::uint32_t>(operations));
  (void)graph.repeat(1, {}, {}, {},
                     [&](graph::RegionBuilder& body, const graph::RepeatArguments&)
                         -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
                       (void)body.operation(graph::OperationKind::Gelu{}, {},
                                            std::vector<graph::TensorShape>(values));
                       // The first Gelu already used one operation number and every value number.
                       // The remaining operations - 1 Gelus have no results, so the body uses
                       // exactly the requested counts.
                       for (std::size_t op = 1; op < operations; ++op) {
                         (void)body.operation(graph::OperationKind::Gelu{}, {}, {});
                       }
                       // The body always fails, so the repeat adds nothing to the graph. All that
                       // stays is the counters' advance.
                       return std::unexpected(graph::GraphError::EmptyRepeat{});
                     });
  return block;
}

// Argument i is paired with `shapes[i]`, so `shapes` needs at least as many entries as
// `arguments`.
HandScope::HandScope(std::vector<graph::ValueId> arguments, std::vector<graph::TensorShape> shapes,
                     NumberBlock& numbers)
    : arguments_(std::move(arguments)), numbers_(numbers) {
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    shapes_.emplace(arguments_[i], std::move(shapes[i]));
  }
}

// Every input is checked against the body's own values first, so an unknown input comes back as
// UnknownValue before `infer_shape` sees it. The single inferred shape then goes through
// `operation`, and its one result is returned.
std::expected<graph::ValueId, graph::GraphError> HandScope::inferred_result(
    const graph::OperationKind& kind, const std::vector<graph::ValueId>& inputs) {
  for (const graph::ValueId input : inputs) {
    if (!shapes_.contains(input)) return std::unexpected(graph::GraphError::UnknownValue{input});
  }
  VORN_TRY(graph::TensorShape shape, graph::infer_shape(kind, inputs, shapes_));
  VORN_TRY(const std::vector<graph::ValueId> results,
           operation(kind, inputs, {std::move(shape)}));
  return results.front();
}

std::expected<std::vector<graph::ValueId>, graph::GraphError> HandScope::operation(
    graph::OperationKind kind, const std::vector<graph::ValueId>& inputs,
    const std::vector<graph::TensorShape>& result_shapes) {
  for (const graph::ValueId input : inputs) {
    if (!shapes_.contains(input)) return std::unexpected(graph::GraphError::UnknownValue{input});
  }
  // As in the builder: the operation's number first, then its results'.
  const graph::OperationId id = numbers_.operation();
  std::vector<graph::ValueId> results;
  results.reserve(result_shapes.size());
  for (const graph::TensorShape& shape : result_shapes) {
    results.push_back(numbers_.value());
    // The result's shape is recorded at once, so later operations in this body can take it as an
    // input.
    shapes_.emplace(results.back(), shape);
  }
  operations_.push_back(graph::Operation{id, inputs, results, std::move(kind)});
  return results;
}

// Moves everything out, so the scope is not used afterwards. The yields are taken as given,
// without any check here.
graph::Region HandScope::finish(std::vector<graph::ValueId> yields) && {
  return graph::Region{std::move(arguments_), std::move(operations_), std::move(yields),
                       std::move(shapes_)};
}

}  // namespace vorn::codegen::model::detail
