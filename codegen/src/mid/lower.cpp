// The lowering driver: graph inputs, kernel selection per operation, and graph outputs.
#include "vorn/codegen/mid/lowering.hpp"

#include <optional>

#include "kernel_choice.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {
namespace {

using support::saturating_add;

// Lowers one operation that is not a repeat, appending its conversions and its kernel.
std::expected<void, LoweringError> lower_kernel(
    const graph::Operation& operation, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const LoweringConfig& config,
    const CostModel& costs, LoweringState& state, std::vector<MidOperation>& operations,
    detail::KernelChoice& choice) {
  std::vector<MidValueId> inputs;
  inputs.reserve(operation.inputs.size());
  for (const graph::ValueId input : operation.inputs) {
    VORN_TRY(const MidValueId id, lookup(values, input));
    inputs.push_back(id);
  }
  const std::span<const TensorType> input_types = choice.operand_types(inputs, state);
  // Every kernel has exactly one output; an operation made with another number of results
  // (possible through the general `operation` builder) has no candidate.
  if (operation.results.size() != 1) {
    return std::unexpected(LoweringError(LoweringError::NoCandidate{operation.id}));
  }
  const graph::ValueId result = operation.results.front();
  const auto shape = shapes.find(result);
  if (shape == shapes.end()) {
    return std::unexpected(LoweringError(LoweringError::MissingShape{result}));
  }
  const graph::TensorShape& output_shape = shape->second;

  const auto chosen = choice.cheapest(operation, input_types, output_shape, config, costs);
  if (!chosen) return std::unexpected(LoweringError(LoweringError::NoCandidate{operation.id}));
  const KernelCandidate& plan = *chosen->candidate;

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputs[i] =
        ensure_format(inputs[i], plan.inputs[i].format, operation.id, costs, state, operations);
  }
  const MidValueId output = state.value(result, TensorType(output_shape, plan.output.format));
  // The converted inputs and the output have exactly the types that the candidate was priced
  // on, so its kernel's price is the operation's cost.
  operations.push_back(MidOperation{operation.id,
                                    std::move(inputs),
                                    {output},
                                    MidOperationKind::Kernel{plan.kernel},
                                    plan.requirements(),
                                    chosen->kernel_cost});
  values.insert_or_assign(result, output);
  return {};
}

}  // namespace

std::expected<std::vector<MidOperation>, LoweringError> lower_operations(
    std::span<const graph::Operation> source, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const graph::ComputeGraph& graph,
    const LoweringConfig& config, const CostModel& costs, LoweringState& state) {
  std::vector<MidOperation> operations;
  detail::KernelChoice choice;
  for (const graph::Operation& operation : source) {
    if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
      VORN_TRY_VOID(
          lower_repeat(operation, *repeat, values, graph, config, costs, state, operations));
      continue;
    }
    VORN_TRY_VOID(
        lower_kernel(operation, values, shapes, config, costs, state, operations, choice));
  }
  return operations;
}

std::expected<MidGraph, LoweringError> lower(const graph::ComputeGraph& graph,
                                             const LoweringConfig& config, const CostModel& costs) {
  if (config.tile_count == 0)
    return std::unexpected(LoweringError(LoweringError::EmptyTileGroup{}));
  LoweringState state;
  ValueMap values;
  std::vector<MidInput> inputs;
  inputs.reserve(graph.inputs().size());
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
  for (const graph::ValueId output : graph.outputs()) {
    VORN_TRY(const MidValueId id, lookup(values, output));
    outputs.push_back(id);
  }
  std::uint64_t cost = 0;
  for (const MidOperation& operation : operations) {
    cost = saturating_add(cost, operation.estimated_cost);
  }
  return MidGraph{std::move(inputs), std::move(state.values), std::move(operations),
                  std::move(outputs), cost};
}

}  // namespace vorn::codegen::mid
