// The price of a plan and the choice of the cheapest one.
#include "vorn/codegen/mid/plan_cost.hpp"

#include <algorithm>

#include "vorn/support/arithmetic.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {

PlanCost plan_cost(const Plan& plan, std::span<const TensorType> inputs,
                   const graph::TensorShape& output, const CostModel& costs) {
  // Only the common prefix of operands and requirements is priced, so neither list is read past
  // its end. For example, 3 operands against 2 requirements give 2 conversion prices, and the
  // kernel is priced on 2 types.
  const std::size_t priced = std::min(inputs.size(), plan.requirements.inputs.size());
  PlanCost cost{{}, 0, 0};
  cost.conversions.reserve(priced);
  // The types the kernel would see: the operands' shapes in the required formats.
  std::vector<TensorType> planned;
  planned.reserve(priced);
  for (std::size_t i = 0; i < priced; ++i) {
    const TensorFormat& format = plan.requirements.inputs[i].format;
    cost.conversions.push_back(conversion_cost(inputs[i], format, costs));
    // The total saturates at the maximum instead of wrapping when conversion prices are huge.
    cost.total = support::saturating_add(cost.total, cost.conversions.back());
    planned.emplace_back(inputs[i].shape, format);
  }
  // The kernel is priced on the planned types, not the operands' current ones, so its price does
  // not depend on which conversions come before it.
  cost.kernel =
      costs.kernel_cost(plan.kernel, planned, TensorType(output, plan.requirements.output.format));
  cost.total = support::saturating_add(cost.total, cost.kernel);
  return cost;
}

// Only a strictly lower total replaces the best, so ties keep the earlier plan. An empty span
// gives no result.
std::optional<std::size_t> cheapest_plan(std::span<const PlanCost> costs) {
  std::optional<std::size_t> best;
  for (std::size_t number = 0; number < costs.size(); ++number) {
    if (!best || costs[number].total < costs[*best].total) best = number;
  }
  return best;
}

std::ostream& operator<<(std::ostream& out, const PlanCost& cost) {
  out << "conversions ";
  support::print_list(out, cost.conversions);
  // The conversion prices are listed in operand order, followed by the kernel's price and the
  // total.
  return out << ", kernel " << cost.kernel << ", total " << cost.total;
}

}  // namespace vorn::codegen::mid
