// Input validation, identifier issuing and operation appending for any scope.
#include "scope.hpp"

#include <limits>

#include "vorn/codegen/graph/limits.hpp"
#include "vorn/codegen/graph/shape_inference.hpp"
#include "vorn/support/fatal.hpp"
#include "vorn/support/nesting.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::graph::detail {

// Stops at the first unknown input and reports it; an empty list always passes.
std::expected<void, GraphError> validate_inputs(const std::set<ValueId>& values,
                                                std::span<const ValueId> inputs) {
  for (const ValueId input : inputs) {
    if (!values.contains(input)) return std::unexpected(GraphError::UnknownValue{input});
  }
  return {};
}

// Only a repeat can nest, so every other kind passes. A repeat added at depth d sits at depth d +
// 1, and this check rejects it when d is already at max_repeat_nesting. Returning early in that
// case keeps max_repeat_nesting - depth - 1 from wrapping below zero. For example, at depth
// max_repeat_nesting - 1 the allowance is 0, so the repeat passes only if its body holds no
// repeat.
std::expected<void, GraphError> check_nesting(const OperationKind& kind, std::size_t depth) {
  const Repeat* repeat = kind.get_if<Repeat>();
  if (repeat == nullptr) return {};
  // The repeat itself lies at depth + 1; its body's repeats are counted from there.
  if (depth >= max_repeat_nesting) return std::unexpected(GraphError::NestingTooDeep{});
  const auto body_of = [](const Operation& operation) -> const std::vector<Operation>* {
    const Repeat* nested = operation.kind.get_if<Repeat>();
    return nested == nullptr ? nullptr : &nested->body.operations;
  };
  if (support::first_nested_deeper_than<Operation>(
          repeat->body.operations, max_repeat_nesting - depth - 1, body_of) != nullptr) {
    return std::unexpected(GraphError::NestingTooDeep{});
  }
  return {};
}

// Returns the current number and then advances the counter. The maximum is never returned, so the
// increment cannot wrap, and a counter that has reached the maximum ends in support::fatal.
std::uint32_t issue(std::uint32_t& counter) {
  // The last number is never issued, so a counter at the maximum is exhausted.
  if (counter == std::numeric_limits<std::uint32_t>::max()) {
    support::fatal("graph identifier counter exhausted");
  }
  return counter++;
}

std::vector<ValueId> allocate_values(std::uint32_t& next_value, std::size_t count) {
  // The whole range is checked before any number is issued, and the check is written as a
  // subtraction so it cannot overflow itself. With next_value at max - 2, a count of 2 issues max
  // - 2 and max - 1 and leaves the counter at max; a count of 3 is fatal.
  if (count > std::numeric_limits<std::uint32_t>::max() - next_value) {
    support::fatal("graph identifier counter exhausted");
  }
  std::vector<ValueId> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) values.push_back(ValueId{next_value++});
  return values;
}

// Inputs and nesting are checked before any id is issued, so a rejected operation consumes no
// numbers. The results are then registered in the scope, and only after that is the operation
// appended.
std::expected<std::vector<ValueId>, GraphError> append_operation(
    const Scope& scope, const OperationKind& kind, support::ListRef<ValueId> inputs,
    support::ListRef<TensorShape> result_shapes) {
  VORN_TRY_VOID(validate_inputs(scope.values, inputs));
  VORN_TRY_VOID(check_nesting(kind, scope.depth));
  const OperationId id{issue(scope.next_operation)};
  std::vector<ValueId> results = allocate_values(scope.next_value, result_shapes.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    scope.values.insert(results[i]);
    scope.shapes.emplace(results[i], result_shapes[i]);
  }
  // The operation is complete before it is appended: `inputs` and `kind` may lie in the list.
  Operation appended{id, inputs.to_vector(), results, kind};
  scope.operations.push_back(std::move(appended));
  return results;
}

std::expected<ValueId, GraphError> append_inferred(const Scope& scope, const OperationKind& kind,
                                                   support::ListRef<ValueId> inputs) {
  VORN_TRY_VOID(validate_inputs(scope.values, inputs));
  VORN_TRY_VOID(check_nesting(kind, scope.depth));
  // The shape is inferred before anything is issued. Passing exactly one shape makes
  // append_operation return exactly one result.
  VORN_TRY(const TensorShape shape, infer_shape(kind, inputs, scope.shapes));
  VORN_TRY(const std::vector<ValueId> results, append_operation(scope, kind, inputs, {shape}));
  if (results.empty()) support::fatal("one result was requested");
  return results.front();
}

}  // namespace vorn::codegen::graph::detail
