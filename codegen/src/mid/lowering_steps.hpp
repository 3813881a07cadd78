// The recursive steps of the mid-level lowering, behind the public entry points' nesting check.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "vorn/codegen/mid/lowering.hpp"

namespace vorn::codegen::mid::detail {

/// `NestingTooDeep` for the first repeat, in listing order, of `operations` and their bodies
/// that lies deeper than `limit` (a repeat of `operations` at depth 1). Walks without
/// recursion.
[[nodiscard]] std::expected<void, LoweringError> check_nesting(
    std::span<const graph::Operation> operations, std::size_t limit);

/// `lower_operations` for operations whose nesting has been checked.
[[nodiscard]] std::expected<std::vector<MidOperation>, LoweringError> lower_checked_operations(
    std::span<const graph::Operation> source, ValueMap& values,
    const std::map<graph::ValueId, graph::TensorShape>& shapes, const graph::ComputeGraph& graph,
    const LoweringConfig& config, const CostModel& costs, LoweringState& state);

/// `lower_repeat` for a repeat whose nesting has been checked.
[[nodiscard]] std::expected<void, LoweringError> lower_checked_repeat(
    const graph::Operation& operation, const graph::Repeat& repeat, ValueMap& values,
    const graph::ComputeGraph& graph, const LoweringConfig& config, const CostModel& costs,
    LoweringState& state, std::vector<MidOperation>& operations);

}  // namespace vorn::codegen::mid::detail
