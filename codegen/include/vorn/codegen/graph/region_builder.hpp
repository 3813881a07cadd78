// RegionBuilder, the scope in which a repeat body is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "vorn/codegen/graph/graph_error.hpp"
#include "vorn/codegen/graph/identifiers.hpp"
#include "vorn/codegen/graph/operation.hpp"
#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/graph/typed_operations.hpp"
#include "vorn/support/list_ref.hpp"

namespace vorn::codegen::graph {

class ComputeGraph;
class RegionBuilder;

namespace detail {

/// Which scope of one graph may grow: its top level, or the repeat body under construction.
/// It is bookkeeping of one graph object, not part of its contents: a copy of a graph starts
/// with its top level current, and assigning contents to a graph keeps what it is building.
class CurrentScope {
 public:
  CurrentScope() = default;
  CurrentScope(const CurrentScope&) noexcept {}
  CurrentScope& operator=(const CurrentScope&) noexcept { return *this; }

  /// True when `body` is the scope that may grow; null stands for the top level.
  [[nodiscard]] bool is(const RegionBuilder* body) const noexcept { return body_ == body; }

  /// Makes `body` current for the guard's lifetime, then restores the scope that was current,
  /// however the guarded code is left.
  class Turn {
   public:
    Turn(CurrentScope& scope, const RegionBuilder& body) noexcept
        : scope_(scope), previous_(scope.body_) {
      scope_.body_ = &body;
    }
    ~Turn() { scope_.body_ = previous_; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    CurrentScope& scope_;
    const RegionBuilder* previous_;
  };

 private:
  const RegionBuilder* body_ = nullptr;
};

}  // namespace detail

/// A repeat body under construction. It draws operation and value numbers from the graph's
/// counters, which it references for its lifetime, and sees only its arguments and its own
/// results; `gemm`, `gelu`, `add` and `flash_attention` come from `TypedOperations`. Only
/// `ComputeGraph::repeat` creates one, and lends it to the body's build callable. Its builder
/// calls fail with `GraphBusy`, changing nothing, when it is not the body under construction.
/// Lists are read during the call only (see `support::ListRef`).
class RegionBuilder : public TypedOperations<RegionBuilder> {
 public:
  /// An operation of any kind with one inferred result. Errors in order: `GraphBusy`,
  /// `UnknownValue`, `NestingTooDeep` (a repeat kind that, placed in this body, would hold a
  /// repeat deeper than `max_repeat_nesting` counted from the graph's top level),
  /// `InvalidShape`.
  [[nodiscard]] std::expected<ValueId, GraphError> inferred_result(
      const OperationKind& kind, support::ListRef<ValueId> inputs);
  /// An operation with exactly the given result shapes. Errors in order: `GraphBusy`,
  /// `UnknownValue`, `NestingTooDeep`.
  [[nodiscard]] std::expected<std::vector<ValueId>, GraphError> operation(
      const OperationKind& kind, support::ListRef<ValueId> inputs,
      support::ListRef<TensorShape> result_shapes);

  [[nodiscard]] const std::vector<ValueId>& arguments() const noexcept { return arguments_; }
  [[nodiscard]] const std::vector<Operation>& operations() const noexcept { return operations_; }
  [[nodiscard]] const std::set<ValueId>& values() const noexcept { return values_; }
  [[nodiscard]] const std::map<ValueId, TensorShape>& shapes() const noexcept { return shapes_; }
  /// The shape of a value defined in the body, else nothing.
  [[nodiscard]] std::optional<TensorShape> value_shape(ValueId value) const;

  RegionBuilder(const RegionBuilder&) = delete;
  RegionBuilder& operator=(const RegionBuilder&) = delete;

 private:
  friend class ComputeGraph;

  /// A body at nesting depth `depth` (1 for the body of a top-level repeat) whose defined
  /// values are `arguments`, argument i of shape `argument_shapes[i]` (one shape per
  /// argument); it may grow while `current` names it.
  RegionBuilder(std::vector<ValueId> arguments, std::vector<TensorShape> argument_shapes,
                std::uint32_t& next_operation, std::uint32_t& next_value,
                const detail::CurrentScope& current, std::size_t depth);

  /// The finished region with `yields`; `UnknownValue` for the first yield not defined in
  /// the body. The builder is consumed.
  [[nodiscard]] std::expected<Region, GraphError> finish(std::vector<ValueId> yields) &&;

  std::vector<ValueId> arguments_;
  std::vector<Operation> operations_;
  std::set<ValueId> values_;
  std::map<ValueId, TensorShape> shapes_;
  std::uint32_t& next_operation_;
  std::uint32_t& next_value_;
  const detail::CurrentScope& current_;
  std::size_t depth_;
};

/// The body built so far: its arguments, operations and shapes.
std::ostream& operator<<(std::ostream& out, const RegionBuilder& builder);

}  // namespace vorn::codegen::graph
