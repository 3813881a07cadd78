// PlanCost, what choosing one plan for an operation costs, and the rule that picks the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid/cost_model.hpp"
#include "vorn/codegen/mid/lowering.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::mid {

/// The price of a plan: converting each input to the plan's format (in input order), the
/// kernel on the converted inputs into the plan's output format, and their saturating sum.
struct PlanCost {
  std::vector<std::uint64_t> conversions;
  std::uint64_t kernel;
  std::uint64_t total;

  bool operator==(const PlanCost&) const = default;
};

/// What `plan` costs for an operation whose inputs have the types `inputs` and whose result
/// has the shape `output`, priced by `costs` exactly as `lower` prices it. Inputs beyond the
/// plan's requirements are not priced.
[[nodiscard]] PlanCost plan_cost(const Plan& plan, std::span<const TensorType> inputs,
                                 const graph::TensorShape& output, const CostModel& costs);

/// The position of the plan `lower` chooses: the lowest total, and among equal totals the
/// earliest. Nothing for an empty list.
[[nodiscard]] std::optional<std::size_t> cheapest_plan(std::span<const PlanCost> costs);

/// `conversions [12, 0], kernel 12, total 24`.
std::ostream& operator<<(std::ostream& out, const PlanCost& cost);

}  // namespace vorn::codegen::mid
