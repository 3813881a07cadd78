// mid::verify: one walk over the graph with a table of where each value is defined.
#include "vorn/codegen/mid/verify.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {
namespace {

using support::concat_text;
using K = MidOperationKind;

// A region is numbered when the walk enters it; 0 marks a value not defined yet.
using RegionNumber = std::uint32_t;
// Number 0 is kept for "not yet defined", so real regions are numbered from 1.
constexpr RegionNumber undefined = 0;
// Graph inputs, graph outputs and top-level operations all share region 1.
constexpr RegionNumber top_level = 1;

// Checks a MidGraph in a single pass over its operations in order. defined_in_ records the region
// in which each value was defined, and that record is what decides whether a later use may read
// the value. Repeat bodies recurse through region() with a fresh region number and depth + 1.
class Verifier {
 public:
  // defined_in_ gets one value-initialised entry, 0 (undefined), per value.
  explicit Verifier(const MidGraph& graph) : graph_(graph), defined_in_(graph.values.size()) {}

  // The first failure returns at once. Value ids must match their positions before anything else,
  // because every later lookup indexes graph_.values and defined_in_ by id.index().
  std::expected<void, VerifyError> run() {
    for (std::size_t position = 0; position < graph_.values.size(); ++position) {
      const MidValueId id = graph_.values[position].id;
      // For example, a value at position 1 whose id has index 2 fails here.
      if (id.index() != position) {
        return std::unexpected(
            VerifyError(VerifyError::Value{position, concat_text("has id ", id)}));
      }
    }
    for (std::size_t i = 0; i < graph_.inputs.size(); ++i) {
      if (auto why = undefinable(graph_.inputs[i].value)) {
        return graph_error(concat_text("input ", i, ' ', *why));
      }
      // Inputs are defined before any operation so that top-level operations can read them; a
      // repeated input id fails undefinable as "defined twice".
      define(graph_.inputs[i].value, top_level);
    }
    VORN_TRY_VOID(region(graph_.operations, top_level, 0));
    for (std::size_t i = 0; i < graph_.outputs.size(); ++i) {
      // Outputs must be defined in region 1 itself, so a value defined only inside a repeat body
      // fails as "defined in another region".
      if (auto why = unreadable(graph_.outputs[i], top_level)) {
        return graph_error(concat_text("output ", i, ' ', *why));
      }
    }
    // Only top-level operations are summed, because a repeat's own estimated_cost already stands
    // for its body (repeat() checks this).
    const std::uint64_t sum = cost_sum(graph_.operations);
    if (graph_.estimated_cost != sum) {
      return graph_error(concat_text("estimated cost ", graph_.estimated_cost, " is not the sum ",
                                     sum, " of the top-level operations"));
    }
    return {};
  }

 private:
  // Why `value` cannot be read in region `number`, if it cannot.
  std::optional<std::string> unreadable(MidValueId value, RegionNumber number) const {
    // The bounds check comes first, since defined_in_ has entries only for existing values.
    if (value.index() >= defined_in_.size()) return concat_text(value, " does not exist");
    const RegionNumber defined = defined_in_[value.index()];
    if (defined == undefined) return concat_text(value, " is not defined before this use");
    // Matching is exact, so a body cannot read values of its enclosing region; outer values reach
    // it only through its arguments.
    if (defined != number) return concat_text(value, " is defined in another region");
    return std::nullopt;
  }

  // Why `value` cannot be defined now, if it cannot.
  std::optional<std::string> undefinable(MidValueId value) const {
    if (value.index() >= defined_in_.size()) return concat_text(value, " does not exist");
    // Each value may be defined only once across the whole graph, including all repeat bodies.
    if (defined_in_[value.index()] != undefined) return concat_text(value, " is defined twice");
    return std::nullopt;
  }

  void define(MidValueId value, RegionNumber number) { defined_in_[value.index()] = number; }

  // Precondition: `value` exists. Callers reach this only after unreadable or undefinable has
  // accepted the id.
  const TensorType& type(MidValueId value) const {
    return graph_.values[value.index()].tensor_type;
  }

  // Sums with saturation, so a large total clamps at the maximum instead of wrapping; the stored
  // estimate must then be saturated the same way to match.
  static std::uint64_t cost_sum(std::span<const MidOperation> operations) {
    std::uint64_t sum = 0;
    for (const MidOperation& operation : operations) {
      sum = support::saturating_add(sum, operation.estimated_cost);
    }
    return sum;
  }

  static std::unexpected<VerifyError> graph_error(std::string message) {
    return std::unexpected(VerifyError(VerifyError::Graph{std::move(message)}));
  }
  // Copies path_ as it is at the failure. For example, {2, 0} names the first operation inside the
  // body of top-level operation 2.
  std::unexpected<VerifyError> operation_error(std::string message) const {
    return std::unexpected(VerifyError(VerifyError::Operation{path_, std::move(message)}));
  }

  // The operations of one region, which nests `depth` repeats deep.
  std::expected<void, VerifyError> region(std::span<const MidOperation> operations,
                                          RegionNumber number, std::size_t depth) {
    // path_ gains this operation's position while it is checked; on failure the error has already
    // copied path_.
    for (std::size_t position = 0; position < operations.size(); ++position) {
      path_.push_back(position);
      VORN_TRY_VOID(operation(operations[position], number, depth));
      path_.pop_back();
    }
    return {};
  }

  std::expected<void, VerifyError> operation(const MidOperation& operation, RegionNumber number,
                                             std::size_t depth) {
    // All inputs are checked readable before dispatch, so each branch below may look up input
    // types with type().
    for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
      if (auto why = unreadable(operation.inputs[i], number)) {
        return operation_error(concat_text("input ", i, ' ', *why));
      }
    }
    // Sends each kind to its own check; casts and rearrangements share conversion() with one of
    // its two pointers set.
    return operation.kind.visit(support::overloaded{
        [&](const K::Kernel&) { return kernel(operation, number); },
        [&](const K::CastPrecision& cast) { return conversion(operation, number, &cast, nullptr); },
        [&](const K::Rearrange& rearrange) {
          return conversion(operation, number, nullptr, &rearrange);
        },
        [&](const K::Repeat& repeat) { return this->repeat(operation, repeat, number, depth); },
    });
  }

  // Defines the single result of a kernel or conversion.
  std::expected<void, VerifyError> define_result(MidValueId result, RegionNumber number) {
    // Defining the result here also rejects an operation whose result is one of its own inputs,
    // because that input is already defined.
    if (auto why = undefinable(result)) return operation_error(concat_text("result 0 ", *why));
    define(result, number);
    return {};
  }

  std::expected<void, VerifyError> kernel(const MidOperation& operation, RegionNumber number) {
    // Only kernel operations may carry requirements; conversion() and repeat() reject them.
    if (!operation.kernel_requirements) {
      return operation_error("a kernel operation records no kernel requirements");
    }
    const KernelRequirements& requirements = *operation.kernel_requirements;
    if (operation.results.size() != 1) {
      return operation_error(
          concat_text("has ", operation.results.size(), " results, a kernel operation has 1"));
    }
    if (operation.inputs.size() != requirements.inputs.size()) {
      return operation_error(concat_text("has ", operation.inputs.size(),
                                         " inputs, its requirements list ",
                                         requirements.inputs.size()));
    }
    const MidValueId result = operation.results[0];
    // The result is defined before the format checks; any later failure still ends the whole run.
    VORN_TRY_VOID(define_result(result, number));
    for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
      const TensorFormat& format = type(operation.inputs[i]).format;
      // Only the format (precision and layout) is compared against the requirement, not the shape.
      if (format != requirements.inputs[i].format) {
        return operation_error(concat_text("input ", i, ' ', operation.inputs[i], " has format ",
                                           format, ", its requirement is ",
                                           requirements.inputs[i].format));
      }
    }
    if (type(result).format != requirements.output.format) {
      return operation_error(concat_text("result ", result, " has format ", type(result).format,
                                         ", its requirement is ", requirements.output.format));
    }
    return {};
  }

  // A cast (`cast` set) or a rearrangement (`rearrange` set).
  std::expected<void, VerifyError> conversion(const MidOperation& operation, RegionNumber number,
                                              const K::CastPrecision* cast,
                                              const K::Rearrange* rearrange) {
    // Exactly one of `cast` and `rearrange` is set by operation(), so `what` and the branch below
    // follow from `cast` alone.
    const char* what = cast ? "a cast" : "a rearrangement";
    if (operation.kernel_requirements) {
      return operation_error(concat_text(what, " records kernel requirements"));
    }
    if (operation.inputs.size() != 1 || operation.results.size() != 1) {
      return operation_error(concat_text("has ", operation.inputs.size(), " inputs and ",
                                         operation.results.size(), " results, ", what,
                                         " has one of each"));
    }
    const MidValueId input = operation.inputs[0];
    const MidValueId result = operation.results[0];
    VORN_TRY_VOID(define_result(result, number));
    // Both indices are valid here: the input passed unreadable and the result was just defined.
    const MidValue& before = graph_.values[input.index()];
    const MidValue& after = graph_.values[result.index()];
    const TensorFormat& from = before.tensor_type.format;
    const TensorFormat& to = after.tensor_type.format;
    // A cast may change only the precision and a rearrangement only the layout. Both must keep the
    // shape and the origin, which are checked after the branch.
    if (cast) {
      if (from.precision != cast->from) {
        return operation_error(concat_text("input ", input, " has precision ", from.precision,
                                           ", the cast is from ", cast->from));
      }
      if (to.precision != cast->to) {
        return operation_error(concat_text("result ", result, " has precision ", to.precision,
                                           ", the cast is to ", cast->to));
      }
      if (to.layout != from.layout) {
        return operation_error(concat_text("result ", result, " has layout ", to.layout, ", input ",
                                           input, " has ", from.layout,
                                           ": a cast keeps the layout"));
      }
    } else {
      if (from.layout != rearrange->from) {
        return operation_error(concat_text("input ", input, " has layout ", from.layout,
                                           ", the rearrangement is from ", rearrange->from));
      }
      if (to.layout != rearrange->to) {
        return operation_error(concat_text("result ", result, " has layout ", to.layout,
                                           ", the rearrangement is to ", rearrange->to));
      }
      if (to.precision != from.precision) {
        return operation_error(concat_text("result ", result, " has precision ", to.precision,
                                           ", input ", input, " has ", from.precision,
                                           ": a rearrangement keeps the precision"));
      }
    }
    if (after.tensor_type.shape != before.tensor_type.shape) {
      return operation_error(concat_text("result ", result, " has shape ", after.tensor_type.shape,
                                         ", input ", input, " has ", before.tensor_type.shape));
    }
    if (after.origin != before.origin) {
      return operation_error(concat_text("result ", result, " has origin ", after.origin,
                                         ", input ", input, " has ", before.origin));
    }
    return {};
  }

  // Input and result counts, and the body's argument and yield counts.
  std::optional<std::string> repeat_counts(const MidOperation& operation,
                                           const MidRepeat& repeat) const {
    // Inputs are the carried values followed by the invariants, and results are one per carried
    // value. Body arguments are the inputs plus one per iterated list, and yields are one per
    // carried value. For example, 2 carried, 1 invariant and 3 iterated lists give 3 inputs, 2
    // results, 6 arguments and 2 yields.
    const std::size_t carried = repeat.carried_inputs;
    const std::size_t invariant = repeat.invariant_inputs;
    // checked_add fails on overflow, which is then reported as a count mismatch.
    const auto inputs = support::checked_add(carried, invariant);
    if (!inputs || operation.inputs.size() != *inputs) {
      return concat_text("has ", operation.inputs.size(), " inputs for ", carried, " carried and ",
                         invariant, " invariant");
    }
    if (operation.results.size() != carried) {
      return concat_text("has ", operation.results.size(), " results for ", carried, " carried");
    }
    const auto arguments = support::checked_add(*inputs, repeat.iterated_inputs.size());
    if (!arguments || repeat.body.arguments.size() != *arguments) {
      return concat_text("body has ", repeat.body.arguments.size(), " arguments for ", carried,
                         " carried, ", invariant, " invariant and ", repeat.iterated_inputs.size(),
                         " iterated");
    }
    if (repeat.body.yields.size() != carried) {
      return concat_text("body has ", repeat.body.yields.size(), " yields for ", carried,
                         " carried");
    }
    for (std::size_t k = 0; k < repeat.iterated_inputs.size(); ++k) {
      const std::size_t entries = repeat.iterated_inputs[k].size();
      // A repeat of count 0 reads no entry, and lowering keeps none.
      if (entries == 0 && repeat.count > 0) return concat_text("iterated list ", k, " is empty");
      // A list may hold more entries than the count; for example, a count of 3 with 2 entries
      // fails.
      if (entries < repeat.count) {
        return concat_text("iterated list ", k, " holds ", entries, " values for ", repeat.count,
                           " iterations");
      }
    }
    return std::nullopt;
  }

  std::expected<void, VerifyError> repeat(const MidOperation& operation, const MidRepeat& repeat,
                                          RegionNumber number, std::size_t depth) {
    if (operation.kernel_requirements) {
      return operation_error("a repeat records kernel requirements");
    }
    if (auto why = repeat_counts(operation, repeat)) return operation_error(std::move(*why));
    // Every entry, including entries past the count, must be readable in the enclosing region and
    // match entry 0's type; at j == 0 the type comparison is with itself.
    for (std::size_t k = 0; k < repeat.iterated_inputs.size(); ++k) {
      const std::vector<MidValueId>& entries = repeat.iterated_inputs[k];
      for (std::size_t j = 0; j < entries.size(); ++j) {
        if (auto why = unreadable(entries[j], number)) {
          return operation_error(concat_text("iterated list ", k, " entry ", j, ' ', *why));
        }
        if (type(entries[j]) != type(entries[0])) {
          return operation_error(concat_text("iterated list ", k, " entry ", j, ' ', entries[j],
                                             " has type ", type(entries[j]), ", entry 0 ",
                                             entries[0], " has ", type(entries[0])));
        }
      }
    }
    // The body sits one level deeper than this repeat, so a repeat already at depth equal to the
    // limit fails here.
    if (depth + 1 > graph::max_repeat_nesting) {
      return operation_error(concat_text("repeat nested ", depth + 1,
                                         " deep, more than the limit of ",
                                         graph::max_repeat_nesting));
    }

    // The body's arguments: carried and invariant inputs, then the first entry of each
    // sequence, each in the type it receives.
    const RegionNumber body = ++last_region_;
    const std::vector<MidValueId>& arguments = repeat.body.arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (auto why = undefinable(arguments[i])) {
        return operation_error(concat_text("argument ", i, ' ', *why));
      }
      // The argument is defined in the body region before its type is compared, in the same order
      // as the inputs and then the lists.
      define(arguments[i], body);
      // Arguments past the inputs map to iterated lists: with 3 inputs, argument 4 corresponds to
      // list 1.
      const bool from_input = i < operation.inputs.size();
      // An empty list, allowed only with count 0, has no entry 0, so that argument's type goes
      // unchecked.
      if (!from_input && repeat.iterated_inputs[i - operation.inputs.size()].empty()) continue;
      const MidValueId source =
          from_input ? operation.inputs[i] : repeat.iterated_inputs[i - operation.inputs.size()][0];
      if (type(arguments[i]) != type(source)) {
        return operation_error(concat_text(
            "argument ", i, ' ', arguments[i], " has type ", type(arguments[i]), ", ",
            from_input ? concat_text("input ", i, ' ')
                       : concat_text("iterated list ", i - operation.inputs.size(), " entry 0 "),
            source, " has ", type(source)));
      }
    }
    // Body operations can read only the body's arguments and values defined earlier in the body.
    VORN_TRY_VOID(region(repeat.body.operations, body, depth + 1));

    // The yield count equals the carried count, so input i here is carried input i, and each yield
    // must keep its type.
    for (std::size_t i = 0; i < repeat.body.yields.size(); ++i) {
      const MidValueId yielded = repeat.body.yields[i];
      if (auto why = unreadable(yielded, body)) {
        return operation_error(concat_text("yield ", i, ' ', *why));
      }
      if (type(yielded) != type(operation.inputs[i])) {
        return operation_error(concat_text("yield ", i, ' ', yielded, " has type ", type(yielded),
                                           ", input ", i, ' ', operation.inputs[i], " has ",
                                           type(operation.inputs[i])));
      }
    }
    // Nested repeats inside the body have already had their own costs checked by the recursion
    // above.
    const std::uint64_t body_cost = cost_sum(repeat.body.operations);
    if (repeat.body.estimated_cost != body_cost) {
      return operation_error(concat_text("body estimated cost ", repeat.body.estimated_cost,
                                         " is not the sum ", body_cost, " of its operations"));
    }
    // Results are defined in the enclosing region only after the body, so the body cannot read
    // them. Result i must have carried input i's type.
    for (std::size_t i = 0; i < operation.results.size(); ++i) {
      const MidValueId result = operation.results[i];
      if (auto why = undefinable(result)) {
        return operation_error(concat_text("result ", i, ' ', *why));
      }
      define(result, number);
      if (type(result) != type(operation.inputs[i])) {
        return operation_error(concat_text("result ", i, ' ', result, " has type ", type(result),
                                           ", input ", i, ' ', operation.inputs[i], " has ",
                                           type(operation.inputs[i])));
      }
    }
    // For example, a body cost of 5 and a count of 3 require 15; a count of 0 requires 0, and
    // large products saturate.
    const std::uint64_t cost =
        support::saturating_mul<std::uint64_t>(repeat.body.estimated_cost, repeat.count);
    if (operation.estimated_cost != cost) {
      return operation_error(concat_text("estimated cost ", operation.estimated_cost,
                                         " is not the body cost ", repeat.body.estimated_cost,
                                         " times the count ", repeat.count, ", ", cost));
    }
    return {};
  }

  const MidGraph& graph_;
  // The region each value is defined in, by value id.
  std::vector<RegionNumber> defined_in_;
  // The last region number handed out, so ++last_region_ yields a fresh one.
  RegionNumber last_region_ = top_level;
  // Positions of the operation being checked, from the top level down.
  std::vector<std::size_t> path_;
};

}  // namespace

// A new Verifier per call, so no definitions or region numbers carry over between graphs.
std::expected<void, VerifyError> verify(const MidGraph& graph) {
  return Verifier(graph).run();
}

}  // namespace vorn::codegen::mid
