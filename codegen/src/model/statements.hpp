// The operation and repeat statements of a model as read, before they are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "position.hpp"
#include "vorn/codegen/graph/operation.hpp"
#include "vorn/codegen/graph/tensor_shape.hpp"

namespace vorn::codegen::model::detail {

/// A value of the scope a statement is read in, by its position among the values the scope
/// creates (a body's arguments first, then the results of its statements, in order).
using Slot = std::size_t;

/// What a statement builds.
enum class StatementKind : std::uint8_t {
  Inferred,  // one operation with one inferred result: `%r = gemm(%a, %b)`
  Explicit,  // one operation with the given result shapes: `%r: [2] = operation gemm(...)`
  Repeat,    // a repeat and its body
};

/// One operation or repeat statement.
struct Statement {
  StatementKind kind = StatementKind::Inferred;
  /// Where the statement starts; the builder's errors are reported here.
  Position position;
  /// The operation's kind (`Inferred` and `Explicit`; never a repeat).
  graph::OperationKind operation = graph::OperationKind::Gemm{};
  /// The operands; for a repeat its carried values, then its invariants.
  std::vector<Slot> inputs;
  /// The result shapes of an `Explicit` operation.
  std::vector<graph::TensorShape> result_shapes;

  // Repeats only.
  std::uint32_t count = 0;
  /// How many of `inputs`, from the front, are carried values.
  std::size_t carried = 0;
  /// The iterated sequences' numbers.
  std::vector<std::uint32_t> iterated;
  /// The body's statements, read in the body's scope.
  std::vector<Statement> body;
  /// The body's yields, as slots of the body's scope, and where the yield starts.
  std::vector<Slot> yields;
  Position yield_position;
  /// True when the body holds a repeat: such a repeat is built by hand (the region builder
  /// makes no repeats), in numbers reserved from the graph.
  bool nested = false;
  /// How many value and operation numbers the body takes: its arguments and everything its
  /// statements create, nested bodies included.
  std::size_t body_values = 0;
  std::size_t body_operations = 0;

  /// The number of values the statement creates in its own scope.
  [[nodiscard]] std::size_t results() const noexcept {
    switch (kind) {
      case StatementKind::Inferred:
        return 1;
      case StatementKind::Explicit:
        return result_shapes.size();
      case StatementKind::Repeat:
        return carried;
    }
    return 0;
  }
};

}  // namespace vorn::codegen::model::detail
