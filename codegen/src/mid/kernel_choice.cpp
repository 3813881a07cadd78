// The pricing of candidates and the cheapest of them.
#include "kernel_choice.hpp"

#include <limits>

#include "vorn/support/arithmetic.hpp"

namespace vorn::codegen::mid::detail {

// Overwriting the shape and format of an existing entry reuses its storage. Past the end, an entry
// is appended, so `position` must be at most the current size; callers fill positions upward from
// 0.
void KernelChoice::assign(std::vector<TensorType>& types, std::size_t position,
                          const graph::TensorShape& shape, const TensorFormat& format) {
  if (position < types.size()) {
    types[position].shape = shape;
    types[position].format = format;
  } else {
    types.emplace_back(shape, format);
  }
}

std::span<const TensorType> KernelChoice::operand_types(std::span<const MidValueId> inputs,
                                                        const LoweringState& state) {
  // Stale entries beyond `inputs.size()` from a longer earlier call stay in `operands_`, but the
  // returned span cuts them off.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TensorType& type = state.get(inputs[i]).tensor_type;
    assign(operands_, i, type.shape, type.format);
  }
  return std::span<const TensorType>(operands_).first(inputs.size());
}

std::optional<KernelChoice::Chosen> KernelChoice::cheapest(const graph::Operation& operation,
                                                           std::span<const TensorType> inputs,
                                                           const graph::TensorShape& output,
                                                           const LoweringConfig& config,
                                                           const CostModel& costs) {
  std::optional<Chosen> best;
  std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
  // Each candidate costs the saturating sum of converting every input to its required format, plus
  // its kernel cost. The strict comparison keeps the earlier of equal costs: 3 + 10 = 13 for the
  // first candidate beats 0 + 13 = 13 for a later one.
  for (const KernelCandidate& candidate : config.kernel_candidates) {
    if (!kernel_matches(operation.kind, candidate.kernel) || !candidate.supports(inputs, output)) {
      continue;
    }
    // A supported candidate has one requirement per input.
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      cost = support::saturating_add(cost,
                                     conversion_cost(inputs[i], candidate.inputs[i].format, costs));
      // The kernel is priced on the input shapes in the candidate's formats, that is, on the
      // operands as they will be after conversion.
      assign(planned_inputs_, i, inputs[i].shape, candidate.inputs[i].format);
    }
    assign(planned_output_, 0, output, candidate.output.format);
    const std::uint64_t kernel = costs.kernel_cost(
        candidate.kernel, std::span<const TensorType>(planned_inputs_).first(inputs.size()),
        planned_output_.front());
    cost = support::saturating_add(cost, kernel);
    // Testing `!best` lets a candidate whose cost saturated to the maximum still be chosen when it
    // is the only one.
    if (!best || cost < best_cost) {
      // Only the kernel's own cost is kept, not the total with conversions. The pointer refers
      // into `config.kernel_candidates`.
      best = Chosen{&candidate, kernel};
      best_cost = cost;
    }
  }
  return best;
}

}  // namespace vorn::codegen::mid::detail
