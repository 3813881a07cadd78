// Model, a compute graph with its lowering setup, and its text form.
#pragma once

#include <ostream>
#include <string>

#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/mid/lowering_config.hpp"

namespace vorn::codegen::model {

/// What a model file holds: the built graph and the configuration of its lowering (the tile
/// count and the format each graph input arrives in; the kernel candidates are the defaults
/// for the tile count).
struct Model {
  graph::ComputeGraph graph;
  mid::LoweringConfig config{1};
};

/// The model in the model format. The text is canonical: values are named `%v0`, `%v1`, ...
/// and sequences `@s0`, ... in the order in which reading the text creates them, inputs come
/// first, each sequence as early as its entries allow, then the operations in graph order and
/// the outputs. So `print_model(*parse_model(print_model(m))) == print_model(m)` for every
/// model that `parse_model` accepts the text of, and for a graph built in that order the names
/// are the graph's own value numbers. Only the formats of graph inputs are written; the
/// kernel candidates are not. A repeat nested in a body (which only a hand-made record given
/// to `operation` can make) is written like any other. A record whose parts do not fit
/// together, as the `repeat` builder's always do, is written as far as its parts go: reading
/// that text back fails at the part that is missing, or gives the repeat the text shows.
[[nodiscard]] std::string print_model(const Model& model);

/// Writes `print_model(model)`.
std::ostream& operator<<(std::ostream& out, const Model& model);

}  // namespace vorn::codegen::model
