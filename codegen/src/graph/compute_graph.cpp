// ComputeGraph: inputs, sequences, operations, repeats and outputs.
#include "vorn/codegen/graph/compute_graph.hpp"

#include "operation_printing.hpp"
#include "scope.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::graph {
namespace {

// Turns an empty name into EmptyName; otherwise returns an owned copy for the graph to keep.
std::expected<std::string, GraphError> nonempty(std::string_view name) {
  if (name.empty()) return std::unexpected(GraphError::EmptyName{});
  return std::string(name);
}

}  // namespace

std::expected<ValueId, GraphError> ComputeGraph::input(std::string_view name, GraphInputKind kind,
                                                       TensorShape shape) {
  // While a repeat body is being built, current_ names that body, so every top-level call is
  // refused with GraphBusy. The body only accepts operations again through RegionBuilder.
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  VORN_TRY(std::string owned_name, nonempty(name));
  // The new value is registered in values_ and shapes_ so later operations and sequences can name
  // it. The shape is copied into shapes_ before it is moved into inputs_, so this order must stay.
  const ValueId value{detail::issue(next_value_)};
  values_.insert(value);
  shapes_.emplace(value, shape);
  inputs_.push_back(GraphInput{std::move(owned_name), kind, value, std::move(shape)});
  return value;
}

std::expected<ValueId, GraphError> ComputeGraph::host_input(std::string_view name,
                                                            TensorShape dimensions) {
  return input(name, GraphInputKind::Host, std::move(dimensions));
}

std::expected<ValueId, GraphError> ComputeGraph::parameter(std::string_view name,
                                                           TensorShape dimensions) {
  return input(name, GraphInputKind::Parameter, std::move(dimensions));
}

std::expected<ValueSequenceId, GraphError> ComputeGraph::value_sequence(
    std::string_view name, support::ListRef<ValueId> entries) {
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  VORN_TRY(std::string owned_name, nonempty(name));
  VORN_TRY_VOID(detail::validate_inputs(values_, entries));
  // An empty list is accepted. Otherwise every entry must have the shape of entry 0: with shapes
  // A, A, B the result is SequenceShape{2}.
  if (!entries.empty()) {
    const TensorShape& first = shapes_.at(entries[0]);
    for (std::size_t entry = 1; entry < entries.size(); ++entry) {
      if (shapes_.at(entries[entry]) != first) {
        return std::unexpected(GraphError::SequenceShape{entry});
      }
    }
  }
  // The id is issued only after all checks pass, so a rejected sequence consumes no number.
  const ValueSequenceId id{detail::issue(next_sequence_)};
  // Complete before it is appended: `entries` may be another sequence's list.
  ValueSequence sequence{id, std::move(owned_name), entries.to_vector()};
  sequences_.push_back(std::move(sequence));
  return id;
}

std::expected<ValueId, GraphError> ComputeGraph::inferred_result(const OperationKind& kind,
                                                                 support::ListRef<ValueId> inputs) {
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  return detail::append_inferred(top_level(), kind, inputs);
}

std::expected<std::vector<ValueId>, GraphError> ComputeGraph::operation(
    const OperationKind& kind, support::ListRef<ValueId> inputs,
    support::ListRef<TensorShape> result_shapes) {
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  return detail::append_operation(top_level(), kind, inputs, result_shapes);
}

std::expected<std::vector<ValueId>, GraphError> ComputeGraph::repeat(
    std::uint32_t count, support::ListRef<ValueId> carried_list,
    support::ListRef<ValueId> invariant_list, support::ListRef<ValueSequenceId> iterated_list,
    const RepeatBody& build) {
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  // A count of zero is refused before anything else is checked.
  if (count == 0) return std::unexpected(GraphError::EmptyRepeat{});
  VORN_TRY_VOID(detail::validate_inputs(values_, carried_list));
  VORN_TRY_VOID(detail::validate_inputs(values_, invariant_list));
  // Each iterated sequence must exist and hold at least count values. A sequence of 3 values with
  // count 4 gives ShortSequence{sequence, 3, 4}.
  for (const ValueSequenceId sequence : iterated_list) {
    if (sequence.index() >= sequences_.size()) {
      return std::unexpected(GraphError::UnknownSequence{sequence});
    }
    const std::size_t available = sequences_[sequence.index()].values.size();
    if (available < count) {
      return std::unexpected(GraphError::ShortSequence{sequence, available, count});
    }
  }
  // This is checked after the inputs, so an unknown value or a short sequence is reported ahead of
  // an empty callable.
  if (!build) return std::unexpected(GraphError::EmptyBuildCallable{});
  // Owned copies: the lists may be views of this graph's own lists, and nothing below may
  // depend on what the build callable does to them.
  const std::vector<ValueId> carried = carried_list.to_vector();
  const std::vector<ValueId> invariants = invariant_list.to_vector();
  std::vector<ValueSequenceId> iterated = iterated_list.to_vector();

  // From here on, numbers consumed stay consumed even if the repeat fails.
  std::vector<ValueId> arguments =
      detail::allocate_values(next_value_, carried.size() + invariants.size() + iterated.size());
  std::vector<TensorShape> argument_shapes;
  argument_shapes.reserve(arguments.size());
  for (const ValueId value : carried) argument_shapes.push_back(shapes_.at(value));
  for (const ValueId value : invariants) argument_shapes.push_back(shapes_.at(value));
  for (const ValueSequenceId sequence : iterated) {
    // Every entry has the shape of entry 0, and count >= 1 guarantees there is one.
    argument_shapes.push_back(shapes_.at(sequences_[sequence.index()].values.front()));
  }
  // The carried shapes, read before the body runs, check the yields and shape the results.
  std::vector<TensorShape> result_shapes(
      argument_shapes.begin(),
      argument_shapes.begin() + static_cast<std::ptrdiff_t>(carried.size()));
  const auto first_invariant = arguments.begin() + static_cast<std::ptrdiff_t>(carried.size());
  const auto first_iterated = first_invariant + static_cast<std::ptrdiff_t>(invariants.size());
  // The views point into the buffer of arguments. Moving a vector keeps its buffer, so after the
  // move into body they still name the body's arguments.
  const RepeatArguments split{{arguments.begin(), first_invariant},
                              {first_invariant, first_iterated},
                              {first_iterated, arguments.end()}};

  // The body borrows the graph's two counters, so its ids continue the graph's numbering. Depth 1
  // marks it as the body of a top-level repeat.
  RegionBuilder body(std::move(arguments), std::move(argument_shapes), next_operation_, next_value_,
                     current_, 1);
  std::expected<std::vector<ValueId>, GraphError> built;
  {
    // While turn lives, body is the current scope: build can add operations to it, and top-level
    // calls return GraphBusy. Leaving the block hands control back to the top level.
    const detail::CurrentScope::Turn turn(current_, body);
    built = build(body, split);
  }
  VORN_TRY(std::vector<ValueId> yields, std::move(built));
  if (yields.size() != carried.size()) {
    return std::unexpected(GraphError::YieldArity{carried.size(), yields.size()});
  }
  // Each yield must be a value known to the body, either an argument or a result, and must have
  // the shape of the carried input at the same position. An outer value, or a value of another
  // shape, gives YieldShape{index}.
  for (std::size_t index = 0; index < yields.size(); ++index) {
    const auto yielded = body.shapes().find(yields[index]);
    if (yielded == body.shapes().end() || yielded->second != result_shapes[index]) {
      return std::unexpected(GraphError::YieldShape{index});
    }
  }
  VORN_TRY(Region region, std::move(body).finish(std::move(yields)));

  // The repeat operation takes the carried and then the invariant values as its inputs. The
  // iterated sequences travel inside the Repeat kind, and there is one result per carried input,
  // each with that input's shape.
  std::vector<ValueId> inputs = carried;
  inputs.insert(inputs.end(), invariants.begin(), invariants.end());
  return detail::append_operation(
      top_level(),
      Repeat{count, carried.size(), invariants.size(), std::move(iterated), std::move(region)},
      inputs, result_shapes);
}

std::expected<void, GraphError> ComputeGraph::set_outputs(support::ListRef<ValueId> outputs) {
  // Outputs may only name known values; a rejected list leaves the previous outputs in place.
  if (!current_.is(nullptr)) return std::unexpected(GraphError::GraphBusy{});
  VORN_TRY_VOID(detail::validate_inputs(values_, outputs));
  // A new list first: `outputs` may view the current one.
  outputs_ = outputs.to_vector();
  return {};
}

// The top level is the scope at depth 0, built over the graph's own containers and counters.
detail::Scope ComputeGraph::top_level() noexcept {
  return {operations_, values_, shapes_, next_operation_, next_value_, 0};
}

std::optional<TensorShape> ComputeGraph::value_shape(ValueId value) const {
  const auto found = shapes_.find(value);
  if (found == shapes_.end()) return std::nullopt;
  return found->second;
}

std::ostream& operator<<(std::ostream& out, GraphInputKind kind) {
  switch (kind) {
    case GraphInputKind::Host:
      return out << "Host";
    case GraphInputKind::Parameter:
      return out << "Parameter";
  }
  // A value outside the named enumerators is printed as its number, e.g. GraphInputKind(7).
  return out << "GraphInputKind(" << static_cast<int>(kind) << ')';
}

std::ostream& operator<<(std::ostream& out, const GraphInput& input) {
  out << input.value << ' ';
  support::print_quoted(out, input.name) << ": " << input.kind << ' ' << input.shape;
  return out;
}

std::ostream& operator<<(std::ostream& out, const ValueSequence& sequence) {
  out << sequence.id << ' ';
  support::print_quoted(out, sequence.name) << " = ";
  return support::print_list(out, sequence.values);
}

// Lists the inputs, then the sequences, then each operation followed by a "#" line giving every
// result with its shape, and finally the outputs.
std::ostream& operator<<(std::ostream& out, const ComputeGraph& graph) {
  out << "graph {\n";
  for (const GraphInput& input : graph.inputs()) out << "  input " << input << '\n';
  for (const ValueSequence& sequence : graph.sequences()) out << "  sequence " << sequence << '\n';
  for (const Operation& operation : graph.operations()) {
    detail::print_operation(out, operation, 2, 0);
    out << "  #";
    for (const ValueId result : operation.results) {
      out << ' ' << result << ':' << graph.value_shapes().at(result);
    }
    out << '\n';
  }
  out << "  outputs ";
  support::print_list(out, graph.outputs()) << "\n}";
  return out;
}

}  // namespace vorn::codegen::graph
