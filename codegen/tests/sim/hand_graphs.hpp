// Small hand-made mid-level graphs and tensors for the tests of the reference semantics.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim::hand {

/// A tensor of `shape` holding `data`.
inline Tensor tensor(graph::TensorShape shape, std::vector<float> data) {
  return Tensor{std::move(shape), std::move(data)};
}

/// Every one of `tiles` tiles holds the whole value.
inline mid::Layout replicated(std::uint16_t tiles = 1) {
  return mid::Layout::row_major(mid::TensorTiling::replicated(tiles));
}

/// Value `id` of `shape` in `precision` and `layout`; its origin is graph value `id`.
inline mid::MidValue value(std::uint32_t id, graph::TensorShape shape,
                           mid::Precision precision = mid::Precision::F32{},
                           mid::Layout layout = replicated()) {
  return mid::MidValue{mid::MidValueId{id},
                       mid::TensorType(std::move(shape), std::move(precision), std::move(layout)),
                       graph::ValueId{id}};
}

inline std::vector<mid::MidValueId> ids(std::initializer_list<std::uint32_t> numbers) {
  std::vector<mid::MidValueId> result;
  for (const std::uint32_t number : numbers) result.push_back(mid::MidValueId{number});
  return result;
}

/// An operation of `kind` reading `inputs` and defining `results`.
inline mid::MidOperation operation(mid::MidOperationKind kind, std::vector<mid::MidValueId> inputs,
                                   std::vector<mid::MidValueId> results) {
  return mid::MidOperation{graph::OperationId{0}, std::move(inputs), std::move(results),
                           std::move(kind), std::nullopt, 0};
}

/// A kernel operation.
inline mid::MidOperation kernel(mid::MidKernel kernel, std::vector<mid::MidValueId> inputs,
                                std::uint32_t result) {
  return operation(mid::MidOperationKind::Kernel{std::move(kernel)}, std::move(inputs),
                   ids({result}));
}

/// A graph whose inputs are `inputs` (named "in0", "in1", ...), with the given values,
/// operations and outputs.
inline mid::MidGraph graph_of(std::initializer_list<std::uint32_t> inputs,
                              std::vector<mid::MidValue> values,
                              std::vector<mid::MidOperation> operations,
                              std::initializer_list<std::uint32_t> outputs) {
  mid::MidGraph graph{{}, std::move(values), std::move(operations), ids(outputs), 0};
  for (const std::uint32_t input : inputs) {
    graph.inputs.push_back(mid::MidInput{"in" + std::to_string(graph.inputs.size()),
                                         graph::GraphInputKind::Host, mid::MidValueId{input}});
  }
  return graph;
}

}  // namespace vorn::codegen::sim::hand
