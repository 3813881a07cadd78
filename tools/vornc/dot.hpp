// The Graphviz rendering of a mid-level graph.
#pragma once

#include <ostream>

#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::vornc {

/// Writes `graph` as a Graphviz digraph: values as ellipses (inputs as houses, outputs
/// doubled), kernels as boxes, conversions as dashed boxes, edges from operands to operations
/// to results, and every repeat body as a cluster whose arguments are fed by dashed edges
/// from the carried, invariant and iterated values and whose yields feed the results.
void write_dot(std::ostream& out, const codegen::mid::MidGraph& graph);

}  // namespace vorn::vornc
