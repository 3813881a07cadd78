// Snapshot, the observable state of a graph, for asserting that a failed call changed nothing.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "vorn/codegen/graph/compute_graph.hpp"

namespace vorn::codegen::graph::fixtures {

/// Everything a caller can read of a graph.
struct Snapshot {
  std::vector<GraphInput> inputs;
  std::vector<ValueSequence> sequences;
  std::vector<Operation> operations;
  std::vector<ValueId> outputs;
  std::map<ValueId, TensorShape> shapes;
  std::uint32_t next_operation, next_value, next_sequence;

  explicit Snapshot(const ComputeGraph& g)
      : inputs(g.inputs()),
        sequences(g.sequences()),
        operations(g.operations()),
        outputs(g.outputs()),
        shapes(g.value_shapes()),
        next_operation(g.next_operation()),
        next_value(g.next_value()),
        next_sequence(g.next_sequence()) {}
  bool operator==(const Snapshot&) const = default;
};

}  // namespace vorn::codegen::graph::fixtures
