// Building the operation and repeat statements of a model into its graph.
#pragma once

#include <expected>
#include <vector>

#include "statements.hpp"
#include "vorn/codegen/graph/compute_graph.hpp"

namespace vorn::codegen::model::detail {

/// Builds a top-level operation or repeat statement into `graph`. `values` maps the top
/// level's slots to values; the statement's results are appended to it. A repeat whose body
/// holds no repeat goes through `ComputeGraph::repeat` and the region builder; one with nested
/// repeats is built by hand with the builder's checks and numbering, in numbers reserved from
/// the graph. Errors: the builder's `GraphError` at the statement (`YieldArity` and
/// `YieldShape` at the yield, a body statement's error at that statement).
[[nodiscard]] std::expected<void, ParseError> build_statement(graph::ComputeGraph& graph,
                                                              const Statement& statement,
                                                              std::vector<graph::ValueId>& values);

}  // namespace vorn::codegen::model::detail
