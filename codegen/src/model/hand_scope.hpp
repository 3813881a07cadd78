// HandScope, a repeat body built without the region builder, in numbers reserved from the
// graph: the region builder makes no repeats, so a repeat inside a body is made by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/graph/graph_error.hpp"
#include "vorn/codegen/graph/operation.hpp"

namespace vorn::codegen::model::detail {

/// A run of value and operation numbers that the graph will not issue again.
class NumberBlock {
 public:
  NumberBlock(std::uint32_t first_value, std::uint32_t values, std::uint32_t first_operation,
              std::uint32_t operations) noexcept;

  /// The next number of the run; running past the run is a fatal stop (the run is sized
  /// from the statement it serves, so this does not happen).
  [[nodiscard]] graph::ValueId value();
  [[nodiscard]] graph::OperationId operation();

 private:
  std::uint32_t next_value_;
  std::uint32_t end_value_;
  std::uint32_t next_operation_;
  std::uint32_t end_operation_;
};

/// Takes `values` value numbers and `operations` operation numbers (at least one) from the
/// graph's counters without changing anything else: a repeat whose body creates them and then
/// fails leaves exactly its numbers behind. Nothing when the counters cannot give that many.
[[nodiscard]] std::optional<NumberBlock> reserve_numbers(graph::ComputeGraph& graph,
                                                         std::size_t values,
                                                         std::size_t operations);

/// A body in the making with the region builder's rules: it sees its arguments and its own
/// results, numbers them from a `NumberBlock` in creation order, and infers shapes as the
/// builder does.
class HandScope {
 public:
  /// A body whose values are `arguments`, argument i of shape `shapes[i]`.
  HandScope(std::vector<graph::ValueId> arguments, std::vector<graph::TensorShape> shapes,
            NumberBlock& numbers);

  /// As `RegionBuilder::inferred_result`.
  [[nodiscard]] std::expected<graph::ValueId, graph::GraphError> inferred_result(
      const graph::OperationKind& kind, const std::vector<graph::ValueId>& inputs);
  /// As `RegionBuilder::operation`; the kind is moved in, so that a nested repeat's body is
  /// not copied at every level.
  [[nodiscard]] std::expected<std::vector<graph::ValueId>, graph::GraphError> operation(
      graph::OperationKind kind, const std::vector<graph::ValueId>& inputs,
      const std::vector<graph::TensorShape>& result_shapes);

  [[nodiscard]] const std::map<graph::ValueId, graph::TensorShape>& shapes() const noexcept {
    return shapes_;
  }

  /// The finished region with `yields`, which must be values of the body.
  [[nodiscard]] graph::Region finish(std::vector<graph::ValueId> yields) &&;

 private:
  std::vector<graph::ValueId> arguments_;
  std::vector<graph::Operation> operations_;
  std::map<graph::ValueId, graph::TensorShape> shapes_;
  NumberBlock& numbers_;
};

}  // namespace vorn::codegen::model::detail
