// evaluate on a mid-level graph: every value rounded to its precision, repeats per iteration.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/sim/element_kernels.hpp"
#include "src/sim/inputs.hpp"
#include "src/sim/kernel_of.hpp"
#include "src/sim/messages.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/codegen/sim.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::sim {
namespace {

using graph::TensorShape;
using mid::MidValueId;

using detail::malformed;
using detail::text;

// `data` rounded to `precision`, element by element.
std::vector<float> rounded(std::vector<float> data, const mid::Precision& precision) {
  // F32 is skipped because `round_to` returns an F32 value unchanged, so rounding would only walk
  // the data for nothing.
  if (!precision.is<mid::Precision::F32>()) {
    for (float& element : data) element = round_to(precision, element);
  }
  return data;
}

// Holds one optional buffer per graph value and fills them in program order. A value read before
// anything has defined it, or an id past the end of `graph_.values`, yields `Malformed` instead of
// undefined behaviour.
class MidEvaluator {
 public:
  // `values_` gets one empty slot per graph value and is never resized, so slots are addressed by
  // `MidValueId::index()` for the whole run.
  explicit MidEvaluator(const mid::MidGraph& graph) : graph_(graph), values_(graph.values.size()) {}

  // The order matters. The graph's input ids are resolved to shapes, the caller's tensors are
  // checked against them, each input is defined (rounded to its value's precision), the top-level
  // operations run at depth 0, and then each output is copied out with its graph shape.
  std::expected<std::vector<Tensor>, SimError> run(std::span<const Tensor> inputs) {
    std::vector<const TensorShape*> shapes;
    for (const mid::MidInput& input : graph_.inputs) {
      VORN_TRY(const mid::MidValue* value, value_of(input.value));
      shapes.push_back(&value->tensor_type.shape);
    }
    VORN_TRY_VOID(detail::check_inputs(inputs, shapes));
    // `check_inputs` has already made `inputs.size()` equal to `graph_.inputs.size()`, so
    // `graph_.inputs[i]` exists for every `i` here.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      VORN_TRY_VOID(define(graph_.inputs[i].value, inputs[i].data));
    }
    VORN_TRY_VOID(run_operations(graph_.operations, 0));
    std::vector<Tensor> outputs;
    for (const MidValueId output : graph_.outputs) {
      VORN_TRY(const std::vector<float>* data, defined(output));
      outputs.push_back(Tensor{graph_.values[output.index()].tensor_type.shape, *data});
    }
    return outputs;
  }

 private:
  std::expected<const mid::MidValue*, SimError> value_of(MidValueId value) const {
    if (value.index() >= graph_.values.size()) {
      return malformed(text("value ", value, " does not exist"));
    }
    return &graph_.values[value.index()];
  }

  // Fails in two ways: the id is out of range (through `value_of`), or its slot is still empty.
  // The returned pointer aims into `values_` and stays meaningful only until that slot is assigned
  // again.
  std::expected<const std::vector<float>*, SimError> defined(MidValueId value) const {
    VORN_TRY_VOID(value_of(value));
    if (!values_[value.index()].has_value()) {
      return malformed(text("value ", value, " is read before it is defined"));
    }
    return &*values_[value.index()];
  }

  // Sets `value` to `data` rounded to the value's precision.
  std::expected<void, SimError> define(MidValueId value, std::vector<float> data) {
    VORN_TRY(const mid::MidValue* target, value_of(value));
    // Every define rounds again, so a value handed to a repeat argument takes the argument's
    // precision, not its source's.
    values_[value.index()] = rounded(std::move(data), target->tensor_type.format.precision);
    return {};
  }

  // `depth` counts the repeats that enclose `operations`. Only a repeat raises it, by one, so a
  // top-level repeat checks depth 1.
  std::expected<void, SimError> run_operations(const std::vector<mid::MidOperation>& operations,
                                               std::size_t depth) {
    for (const mid::MidOperation& operation : operations) {
      if (const mid::MidRepeat* repeat = operation.kind.get_if<mid::MidRepeat>()) {
        VORN_TRY_VOID(run_repeat(operation, *repeat, depth + 1));
        continue;
      }
      VORN_TRY_VOID(run_kernel(operation));
    }
    return {};
  }

  // The operation must have exactly one result and every input must already be defined.
  // `check_shapes` then judges the input shapes against the output shape, and the whole output box
  // is computed into a fresh buffer of `shape.elements()` floats. The precision is handed to
  // `compute` rather than going through `define`.
  std::expected<void, SimError> run_kernel(const mid::MidOperation& operation) {
    const detail::ElementKernel kernel = detail::kernel_of(operation.kind);
    if (operation.results.size() != 1) {
      return malformed(text(operation.kind, " has ", operation.results.size(), " results, not 1"));
    }
    const MidValueId result = operation.results[0];
    VORN_TRY(const mid::MidValue* output, value_of(result));
    std::vector<const TensorShape*> shapes;
    std::vector<detail::Operand> operands;
    for (const MidValueId input : operation.inputs) {
      VORN_TRY(const std::vector<float>* data, defined(input));
      const TensorShape& shape = graph_.values[input.index()].tensor_type.shape;
      shapes.push_back(&shape);
      operands.push_back(detail::Operand{&shape, *data});
    }
    const TensorShape& shape = output->tensor_type.shape;
    // The message names the operation kind, the result id and the shape checker's explanation.
    if (auto fits = detail::check_shapes(kernel, shapes, shape); !fits) {
      return malformed(text(operation.kind, " defining ", result, ": ", fits.error()));
    }
    std::vector<float> data(shape.elements());
    detail::compute(kernel, operands, shape, detail::Box::whole(shape),
                    output->tensor_type.format.precision, data);
    // The slot is assigned only after `compute` has read the operands, so an operation whose
    // result id is also one of its inputs still reads the input's old contents.
    values_[result.index()] = std::move(data);
    return {};
  }

  // Checks that `target` can receive `source`: both exist and have one shape.
  std::expected<void, SimError> check_binding(MidValueId target, MidValueId source) const {
    VORN_TRY(const mid::MidValue* to, value_of(target));
    VORN_TRY(const mid::MidValue* from, value_of(source));
    if (to->tensor_type.shape != from->tensor_type.shape) {
      return malformed(text("repeat: ", target, " of shape ", to->tensor_type.shape,
                            " receives ", source, " of shape ", from->tensor_type.shape));
    }
    return {};
  }

  // Body arguments are laid out as carried, then invariant, then one per iterated sequence. For
  // example, carried 2, invariant 1 and one sequence need 3 operation inputs, 2 results, 2 yields
  // and 4 arguments. All of these are checked before any value is written.
  std::expected<void, SimError> run_repeat(const mid::MidOperation& operation,
                                           const mid::MidRepeat& repeat, std::size_t depth) {
    // A repeat at top level arrives with depth 1, so nesting up to `max_repeat_nesting` repeats
    // deep is accepted.
    if (depth > graph::max_repeat_nesting) {
      return std::unexpected(SimError::NestingTooDeep{graph::max_repeat_nesting});
    }
    const mid::MidRegion& body = repeat.body;
    const std::size_t carried = repeat.carried_inputs;
    const std::size_t inputs = carried + repeat.invariant_inputs;
    // `inputs < carried` catches the sum wrapping around in `std::size_t`.
    if (inputs < carried || operation.inputs.size() != inputs ||
        operation.results.size() != carried || body.yields.size() != carried ||
        body.arguments.size() != inputs + repeat.iterated_inputs.size()) {
      return malformed(text("the repeat from ", support::to_text(operation.source),
                            ": its inputs, results, arguments and yields do not fit its counts"));
    }
    for (std::size_t i = 0; i < inputs; ++i) {
      VORN_TRY_VOID(check_binding(body.arguments[i], operation.inputs[i]));
    }
    // Carried argument `i` receives yield `i` after each iteration, and result `i` receives it at
    // the end, so all three must share one shape.
    for (std::size_t i = 0; i < carried; ++i) {
      VORN_TRY_VOID(check_binding(body.arguments[i], body.yields[i]));
      VORN_TRY_VOID(check_binding(operation.results[i], body.yields[i]));
    }
    for (std::size_t s = 0; s < repeat.iterated_inputs.size(); ++s) {
      const std::vector<MidValueId>& sequence = repeat.iterated_inputs[s];
      // A sequence may hold more than `count` values; only its first `count` are bound.
      if (sequence.size() < repeat.count) {
        return malformed(text("repeat: sequence ", s, " holds ", sequence.size(),
                              " values, fewer than ", repeat.count));
      }
      for (std::size_t k = 0; k < repeat.count; ++k) {
        VORN_TRY_VOID(check_binding(body.arguments[inputs + s], sequence[k]));
      }
    }
    // The inputs are copied out first, because `define` writes into `values_`, where the pointers
    // from `defined` lead.
    std::vector<std::vector<float>> current;
    for (std::size_t i = 0; i < inputs; ++i) {
      VORN_TRY(const std::vector<float>* data, defined(operation.inputs[i]));
      current.push_back(*data);
    }
    // Invariant arguments are set once here; carried arguments are set again after every
    // iteration.
    for (std::size_t i = 0; i < inputs; ++i) VORN_TRY_VOID(define(body.arguments[i], current[i]));
    // With `count` 0 the body never runs, and each result takes its carried input, rounded to the
    // argument's precision and then to the result's.
    for (std::uint32_t k = 0; k < repeat.count; ++k) {
      for (std::size_t s = 0; s < repeat.iterated_inputs.size(); ++s) {
        // Iteration `k` binds element `k` of each sequence to that sequence's argument, so
        // sequence values must be defined before the repeat runs.
        VORN_TRY(const std::vector<float>* data, defined(repeat.iterated_inputs[s][k]));
        VORN_TRY_VOID(define(body.arguments[inputs + s], *data));
      }
      VORN_TRY_VOID(run_operations(body.operations, depth));
      // All yields are read before any carried argument changes: a yield may be an argument.
      for (std::size_t i = 0; i < carried; ++i) {
        VORN_TRY(const std::vector<float>* data, defined(body.yields[i]));
        current[i] = *data;
      }
      // Only now do the carried arguments change, each set to its copied yield.
      for (std::size_t i = 0; i < carried; ++i) VORN_TRY_VOID(define(body.arguments[i], current[i]));
    }
    // After the last iteration the carried arguments hold the final yields, so the results are
    // read from them.
    for (std::size_t i = 0; i < carried; ++i) {
      VORN_TRY(const std::vector<float>* data, defined(body.arguments[i]));
      VORN_TRY_VOID(define(operation.results[i], *data));
    }
    return {};
  }

  // The graph is held by reference and must outlive the evaluator.
  const mid::MidGraph& graph_;
  // The current contents of every value; nothing before it is defined.
  std::vector<std::optional<std::vector<float>>> values_;
};

}  // namespace

// Every value's element count is checked to fit in 64 bits before anything is allocated. `guard`
// then turns an allocation failure during the run into `TooLarge`, naming the largest shape added.
std::expected<std::vector<Tensor>, SimError> evaluate(const mid::MidGraph& graph,
                                                      std::span<const Tensor> inputs) {
  detail::Sizes sizes;
  for (const mid::MidValue& value : graph.values) sizes.add(value.tensor_type.shape);
  VORN_TRY_VOID(sizes.check());
  return sizes.guard([&] { return MidEvaluator(graph).run(inputs); });
}

}  // namespace vorn::codegen::sim
