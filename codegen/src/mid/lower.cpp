// The lowering driver: graph inputs, kernel selection per operation, and graph outputs.
#include "vorn/codegen/mid/lowering.hpp"

#include <limits>
#include <optional>

#include "lowering_steps.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/nesting.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {
namespace {

using support::saturating_add;

// The types a plan's kernel would see: the operands' shapes in the required formats.
std::vector<TensorType> planned_inputs(std::span<const TensorType> inputs, const Plan& plan) {
  // Operand i keeps its own shape but takes requirement i's format, which is the type the kernel
  // would see once every conversion is done.
  std::vector<TensorType> planned;
  planned.reserve(inputs.size());
  // `plan.requirements.inputs` is indexed once per operand, so a plan must list at least as many
  // input requirements as the operation has operands.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    planned.emplace_back(inputs[i].shape, plan.requirements.inputs[i].format);
  }
  return planned;
}

// The cheapest plan: conversions of every input plus the kernel; ties go to the earlier plan.
std::optional<std::size_t> cheapest(std::span<const Plan> candidates,
                                    std::span<const TensorType> inputs,
                                    const graph::TensorShape& output, const CostModel& costs) {
  // No plan has been chosen yet. The cost starts at the maximum, but the `!best` test below still
  // lets a first plan whose cost saturated to that maximum be chosen.
  std::optional<std::size_t> best;
  std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t number = 0; number < candidates.size(); ++number) {
    const Plan& plan = candidates[number];
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The additions saturate, so an overflowing price stays at the maximum instead of wrapping
      // to a small value that would win the comparison.
      cost = saturating_add(cost,
                            conversion_cost(inputs[i], plan.requirements.inputs[i].format, costs));
    }
    const TensorType planned_output(output, plan.requirements.output.format);
    cost = saturating_add(
        cost, costs.kernel_cost(plan.kernel, planned_inputs(inputs, plan), planned_output));
    // Only a strictly lower cost replaces the best, so ties keep the earlier plan. With costs 7,
    // 5, 5 the result is index 1.
    if (!best || cost < best_cost) {
      best = number;
      best_cost = cost;
    }
  }
  // This is empty only when `candidates` is empty, which the caller reports as `NoCandidate`.
  return best;
}

// Lowers one operation that is not a repeat, appending its conversions and its kernel.
std::expected<void, LoweringError> lower_kernel(
    const graph::Operation& operation, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const LoweringConfig& config,
    const CostModel& costs, LoweringState& state, std::vector<MidOperation>& operations) {
  // Each graph input is mapped to its current mid-level value, and that value's type is recorded.
  // The first lookup that fails returns its error through `VORN_TRY`.
  std::vector<MidValueId> inputs;
  std::vector<TensorType> input_types;
  inputs.reserve(operation.inputs.size());
  input_types.reserve(operation.inputs.size());
  for (const graph::ValueId input : operation.inputs) {
    VORN_TRY(const MidValueId id, lookup(values, input));
    VORN_TRY(const MidValue* value, state.get(id));
    inputs.push_back(id);
    input_types.push_back(value->tensor_type);
  }
  // Every kernel has exactly one output; an operation made with another number of results
  // (possible through the general `operation` builder) has no candidate.
  if (operation.results.size() != 1) {
    return std::unexpected(LoweringError(LoweringError::NoCandidate{operation.id}));
  }
  const graph::ValueId result = operation.results.front();
  // The result's shape comes from the `shapes` map passed in, which is the graph's top-level
  // shapes or a repeat body's own shapes.
  const auto shape = shapes.find(result);
  if (shape == shapes.end()) {
    return std::unexpected(LoweringError(LoweringError::MissingShape{result}));
  }
  const graph::TensorShape& output_shape = shape->second;

  // Every applicable plan is priced against the operands' current types, including the conversions
  // each plan would need.
  const std::vector<Plan> applicable = plans(operation, input_types, output_shape, config);
  const std::optional<std::size_t> chosen = cheapest(applicable, input_types, output_shape, costs);
  if (!chosen) return std::unexpected(LoweringError(LoweringError::NoCandidate{operation.id}));
  const Plan& plan = applicable[*chosen];

  std::vector<TensorType> converted_types;
  converted_types.reserve(inputs.size());
  // `ensure_format` may append conversion operations to `operations` ahead of the kernel. It
  // returns the id to use in place of `inputs[i]`, so the kernel reads the converted values.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    VORN_TRY(inputs[i], ensure_format(inputs[i], plan.requirements.inputs[i].format, operation.id,
                                      costs, state, operations));
    // Types are read back from the state after conversion, so the kernel is priced on what it will
    // actually receive.
    VORN_TRY(const MidValue* converted, state.get(inputs[i]));
    converted_types.push_back(converted->tensor_type);
  }
  const TensorType output_type(output_shape, plan.requirements.output.format);
  // A fresh mid-level value is created for the result, with `result` recorded as its origin.
  const MidValueId output = state.value(result, output_type);
  // The recorded cost is the kernel's alone. Any conversions that were appended sit in
  // `operations` as separate entries.
  const std::uint64_t cost = costs.kernel_cost(plan.kernel, converted_types, output_type);
  operations.push_back(MidOperation{operation.id,
                                    std::move(inputs),
                                    {output},
                                    MidOperationKind::Kernel{plan.kernel},
                                    plan.requirements,
                                    cost});
  // `insert_or_assign` makes later operations in the same list read this new value when they name
  // `result`.
  values.insert_or_assign(result, output);
  return {};
}

}  // namespace

// `body_of` exposes a repeat's body and returns null for any other operation. This lets the shared
// walker find the first operation nested past `limit` without recursing.
std::expected<void, LoweringError> detail::check_nesting(
    std::span<const graph::Operation> operations, std::size_t limit) {
  const auto body_of =
      [](const graph::Operation& operation) -> const std::vector<graph::Operation>* {
    const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>();
    return repeat == nullptr ? nullptr : &repeat->body.operations;
  };
  if (const graph::Operation* deep =
          support::first_nested_deeper_than(operations, limit, body_of)) {
    return std::unexpected(LoweringError(LoweringError::NestingTooDeep{deep->id}));
  }
  return {};
}

// Operations are lowered in listing order into one list, and a repeat appends its loop to that
// same list. The first error returns at once, but any values already created in `state` stay
// there.
std::expected<std::vector<MidOperation>, LoweringError> detail::lower_checked_operations(
    std::span<const graph::Operation> source, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const graph::ComputeGraph& graph,
    const LoweringConfig& config, const CostModel& costs, LoweringState& state) {
  std::vector<MidOperation> operations;
  for (const graph::Operation& operation : source) {
    if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
      VORN_TRY_VOID(lower_checked_repeat(operation, *repeat, values, graph, config, costs, state,
                                         operations));
      continue;
    }
    VORN_TRY_VOID(lower_kernel(operation, values, shapes, config, costs, state, operations));
  }
  return operations;
}

// Depth is checked once here, so the inner steps can recurse through the repeat bodies without
// checking again.
std::expected<std::vector<MidOperation>, LoweringError> lower_operations(
    std::span<const graph::Operation> source, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const graph::ComputeGraph& graph,
    const LoweringConfig& config, const CostModel& costs, LoweringState& state) {
  // Lowering recurses once per level of nesting, so the depth is bounded before it starts.
  VORN_TRY_VOID(detail::check_nesting(source, graph::max_repeat_nesting));
  return detail::lower_checked_operations(source, values, shapes, graph, config, costs, state);
}

std::expected<MidGraph, LoweringError> lower(const graph::ComputeGraph& graph,
                                             const LoweringConfig& config, const CostModel& costs) {
  // A tile count of zero is refused before any value is created.
  if (config.tile_count == 0)
    return std::unexpected(LoweringError(LoweringError::EmptyTileGroup{}));
  LoweringState state;
  ValueMap values;
  std::vector<MidInput> inputs;
  inputs.reserve(graph.inputs().size());
  // Every graph input needs a format in `config.inputs`. Its mid-level value is created and
  // recorded before any operation is lowered, so operations can look it up.
  for (const graph::GraphInput& input : graph.inputs()) {
    const auto format = config.inputs.find(input.value);
    if (format == config.inputs.end()) {
      return std::unexpected(LoweringError(LoweringError::MissingInputType{input.value}));
    }
    const MidValueId value = state.value(input.value, TensorType(input.shape, format->second));
    values.insert_or_assign(input.value, value);
    inputs.push_back(MidInput{input.name, input.kind, value});
  }
  VORN_TRY(std::vector<MidOperation> operations,
           lower_operations(graph.operations(), values, graph.value_shapes(), graph, config, costs,
                            state));
  std::vector<MidValueId> outputs;
  outputs.reserve(graph.outputs().size());
  // Each graph output is looked up after lowering. An output that no input or operation produced
  // fails with the error that `lookup` returns.
  for (const graph::ValueId output : graph.outputs()) {
    VORN_TRY(const MidValueId id, lookup(values, output));
    outputs.push_back(id);
  }
  // The total sums only the top-level operations. A repeat already carries its body's cost times
  // its count, so nested operations are not counted twice.
  std::uint64_t cost = 0;
  for (const MidOperation& operation : operations) {
    cost = saturating_add(cost, operation.estimated_cost);
  }
  // The state's values are moved into the graph, and `state` is not read after this point.
  return MidGraph{std::move(inputs), std::move(state.values), std::move(operations),
                  std::move(outputs), cost};
}

}  // namespace vorn::codegen::mid
