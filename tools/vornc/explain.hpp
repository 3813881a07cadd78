// The explanation of the kernel choices of a mid-level lowering.
#pragma once

#include <ostream>

#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/mid/cost_model.hpp"
#include "vorn/codegen/mid/lowering_config.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::vornc {

/// Writes, for every graph operation in lowering order, the types its inputs had, each kernel
/// candidate of `config` that applies with its conversion, kernel and total costs under
/// `costs`, and which one was chosen and why. `lowered` is `graph` lowered with `config` and
/// `costs`; repeats show their bodies indented.
void explain(std::ostream& out, const codegen::graph::ComputeGraph& graph,
             const codegen::mid::LoweringConfig& config, const codegen::mid::CostModel& costs,
             const codegen::mid::MidGraph& lowered);

}  // namespace vorn::vornc
