// Building statements through the graph builder, and nested repeats by hand.
#include "build.hpp"

#include <optional>

#include "hand_scope.hpp"
#include "vorn/support/fatal.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model::detail {
namespace {

using graph::GraphError;
using graph::TensorShape;
using graph::ValueId;
using Shapes = std::map<ValueId, TensorShape>;

// Maps statement slots to ids. A slot indexes `values`, which holds the scope's values in creation
// order, so each slot must be below values.size().
std::vector<ValueId> values_of(const std::vector<Slot>& slots, const std::vector<ValueId>& values) {
  std::vector<ValueId> ids;
  ids.reserve(slots.size());
  for (const Slot slot : slots) ids.push_back(values[slot]);
  return ids;
}

const TensorShape& shape_of(const Shapes& shapes, ValueId value) {
  const auto found = shapes.find(value);
  // Every slot names a value of its scope, which has a shape.
  if (found == shapes.end()) support::fatal("model value without a shape");
  return found->second;
}

std::vector<graph::ValueSequenceId> sequences_of(const Statement& statement) {
  std::vector<graph::ValueSequenceId> ids;
  ids.reserve(statement.iterated.size());
  for (const std::uint32_t number : statement.iterated) ids.push_back({number});
  return ids;
}

/// An operation statement in any scope that offers `inferred_result` and `operation`.
template <class Scope>
std::expected<void, ParseError> build_operation(Scope& scope, const Statement& statement,
                                                std::vector<ValueId>& values) {
  // An inferred statement adds one result whose shape the scope works out. Other statements pass
  // their own result shapes and may add several results. Results are appended in order so that
  // later slots can refer to them.
  const std::vector<ValueId> inputs = values_of(statement.inputs, values);
  if (statement.kind == StatementKind::Inferred) {
    auto result = scope.inferred_result(statement.operation, inputs);
    if (!result) return std::unexpected(error_at(statement.position, std::move(result).error()));
    values.push_back(*result);
    return {};
  }
  auto results = scope.operation(statement.operation, inputs, statement.result_shapes);
  if (!results) return std::unexpected(error_at(statement.position, std::move(results).error()));
  values.insert(values.end(), results->begin(), results->end());
  return {};
}

// Declared ahead because it and repeat_by_hand call each other for repeats nested in repeats.
std::expected<void, ParseError> build_by_hand(const graph::ComputeGraph& graph, HandScope& scope,
                                              const Statement& statement,
                                              std::vector<ValueId>& values,
                                              NumberBlock& numbers);

/// The repeat record of `statement` with the checks of `ComputeGraph::repeat`, in its order;
/// `inputs` are the carried values and invariants, of the shapes `shapes` gives.
std::expected<graph::Repeat, ParseError> repeat_by_hand(const graph::ComputeGraph& graph,
                                                        const Statement& statement,
                                                        const std::vector<ValueId>& inputs,
                                                        const Shapes& shapes,
                                                        NumberBlock& numbers) {
  const auto fail = [](Position position, GraphError error) {
    return std::unexpected(error_at(position, std::move(error)));
  };
  // The checks follow ComputeGraph::repeat's order, so both paths report the same first error. For
  // example, count 4 with a sequence of 3 values gives ShortSequence{sequence, 3, 4}.
  if (statement.count == 0) return fail(statement.position, GraphError::EmptyRepeat{});
  for (const std::uint32_t sequence : statement.iterated) {
    const std::size_t available = graph.sequences()[sequence].values.size();
    if (available < statement.count) {
      return fail(statement.position,
                  GraphError::ShortSequence{{sequence}, available, statement.count});
    }
  }

  // Arguments take fresh ids from the reserved block, one per input in order and then one per
  // iterated sequence, shaped like its first value. For example, 2 carried, 1 invariant and 2
  // sequences give 5 arguments.
  std::vector<ValueId> arguments;
  std::vector<TensorShape> argument_shapes;
  arguments.reserve(inputs.size() + statement.iterated.size());
  argument_shapes.reserve(arguments.capacity());
  for (const ValueId input : inputs) {
    arguments.push_back(numbers.value());
    argument_shapes.push_back(shape_of(shapes, input));
  }
  for (const std::uint32_t sequence : statement.iterated) {
    arguments.push_back(numbers.value());
    argument_shapes.push_back(
        shape_of(graph.value_shapes(), graph.sequences()[sequence].values.front()));
  }
  // The ids are copied because `arguments` moves into the HandScope; the body's results are then
  // appended to `slots` as its statements are built.
  std::vector<ValueId> slots = arguments;
  HandScope body(std::move(arguments), std::move(argument_shapes), numbers);
  for (const Statement& inner : statement.body) {
    VORN_TRY_VOID(build_by_hand(graph, body, inner, slots, numbers));
  }

  // Yields are resolved only after the whole body is built. Their count must equal the carried
  // count, and each yield's shape in the body must equal its carried input's shape.
  std::vector<ValueId> yields = values_of(statement.yields, slots);
  if (yields.size() != statement.carried) {
    return fail(statement.yield_position, GraphError::YieldArity{statement.carried, yields.size()});
  }
  for (std::size_t index = 0; index < yields.size(); ++index) {
    if (shape_of(body.shapes(), yields[index]) != shape_of(shapes, inputs[index])) {
      return fail(statement.yield_position, GraphError::YieldShape{index});
    }
  }
  // The invariant count is whatever follows the carried inputs, and finish consumes the body scope
  // along with its yields.
  return graph::Repeat{statement.count, statement.carried, inputs.size() - statement.carried,
                       sequences_of(statement), std::move(body).finish(std::move(yields))};
}

// One shape per carried input in order, used as the repeat's result shapes because a repeat has
// one result per carried value.
std::vector<TensorShape> carried_shapes(const Statement& statement,
                                        const std::vector<ValueId>& inputs, const Shapes& shapes) {
  std::vector<TensorShape> result;
  result.reserve(statement.carried);
  for (std::size_t i = 0; i < statement.carried; ++i) result.push_back(shape_of(shapes, inputs[i]));
  return result;
}

std::expected<void, ParseError> build_by_hand(const graph::ComputeGraph& graph, HandScope& scope,
                                              const Statement& statement,
                                              std::vector<ValueId>& values,
                                              NumberBlock& numbers) {
  // Plain statements go into this scope directly. A repeat is built recursively into a record and
  // then added as a single operation of the enclosing scope.
  if (statement.kind != StatementKind::Repeat) return build_operation(scope, statement, values);
  const std::vector<ValueId> inputs = values_of(statement.inputs, values);
  // Shapes come from the enclosing scope, because the inputs are that scope's values.
  VORN_TRY(graph::Repeat repeat, repeat_by_hand(graph, statement, inputs, scope.shapes(), numbers));
  auto results = scope.operation(std::move(repeat), inputs,
                                 carried_shapes(statement, inputs, scope.shapes()));
  if (!results) return std::unexpected(error_at(statement.position, std::move(results).error()));
  values.insert(values.end(), results->begin(), results->end());
  return {};
}

/// A top-level repeat without nested repeats, through `ComputeGraph::repeat`.
std::expected<void, ParseError> build_repeat(graph::ComputeGraph& graph,
                                             const Statement& statement,
                                             std::vector<ValueId>& values) {
  const std::vector<ValueId> inputs = values_of(statement.inputs, values);
  // The first `carried` inputs are carried values and the rest are invariants; `carried` must not
  // exceed the input count.
  const auto first_invariant = inputs.begin() + static_cast<std::ptrdiff_t>(statement.carried);
  // graph.repeat returns a bare GraphError, so the failing body statement's position is kept here.
  std::optional<Position> failed_statement;
  auto results = graph.repeat(
      statement.count, std::vector<ValueId>(inputs.begin(), first_invariant),
      std::vector<ValueId>(first_invariant, inputs.end()),
      sequences_of(statement),
      [&](graph::RegionBuilder& body, const graph::RepeatArguments& arguments)
          -> std::expected<std::vector<ValueId>, GraphError> {
        // Slots are rebuilt in the same order as repeat_by_hand uses: carried values, then
        // invariants, then iterated values.
        std::vector<ValueId> slots = arguments.carried;
        slots.insert(slots.end(), arguments.invariants.begin(), arguments.invariants.end());
        slots.insert(slots.end(), arguments.iterated.begin(), arguments.iterated.end());
        for (const Statement& inner : statement.body) {
          auto built = build_operation(body, inner, slots);
          if (!built) {
            failed_statement = inner.position;
            // Body statements fail only with the builder's errors.
            return std::unexpected(built.error().problem.get_if<ParseProblem::Graph>()->error);
          }
        }
        return values_of(statement.yields, slots);
      });
  if (!results) {
    const GraphError& error = results.error();
    // A failing body statement takes its own position. YieldArity, YieldShape and UnknownValue are
    // placed at the yield position, and any other error at the repeat statement.
    const Position position =
        failed_statement ? *failed_statement
        : error.is<GraphError::YieldArity>() || error.is<GraphError::YieldShape>() ||
                error.is<GraphError::UnknownValue>()
            ? statement.yield_position
            : statement.position;
    return std::unexpected(error_at(position, error));
  }
  values.insert(values.end(), results->begin(), results->end());
  return {};
}

/// A top-level repeat with nested repeats, built by hand in reserved numbers.
std::expected<void, ParseError> build_repeat_by_hand(graph::ComputeGraph& graph,
                                                     const Statement& statement,
                                                     std::vector<ValueId>& values) {
  // Numbers for the body's values and operations are reserved up front; the reservation fails when
  // the graph cannot number that many.
  std::optional<NumberBlock> numbers =
      reserve_numbers(graph, statement.body_values, statement.body_operations);
  if (!numbers) {
    return std::unexpected(
        invalid_at(statement.position, "the repeat holds more values than a graph can number"));
  }
  const std::vector<ValueId> inputs = values_of(statement.inputs, values);
  VORN_TRY(graph::Repeat repeat,
           repeat_by_hand(graph, statement, inputs, graph.value_shapes(), *numbers));
  // The finished repeat is added as one operation of the graph, with the carried inputs' shapes as
  // its result shapes.
  auto results = graph.operation(std::move(repeat), inputs,
                                 carried_shapes(statement, inputs, graph.value_shapes()));
  if (!results) return std::unexpected(error_at(statement.position, std::move(results).error()));
  values.insert(values.end(), results->begin(), results->end());
  return {};
}

}  // namespace

// Plain statements go straight into the graph. Repeats that contain repeats are built by hand, and
// the rest go through graph.repeat's body callback.
std::expected<void, ParseError> build_statement(graph::ComputeGraph& graph,
                                                const Statement& statement,
                                                std::vector<ValueId>& values) {
  if (statement.kind != StatementKind::Repeat) return build_operation(graph, statement, values);
  if (statement.nested) return build_repeat_by_hand(graph, statement, values);
  return build_repeat(graph, statement, values);
}

}  // namespace vorn::codegen::model::detail
