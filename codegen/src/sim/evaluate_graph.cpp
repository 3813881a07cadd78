// evaluate on a compute graph: every operation in float32, repeats run per iteration.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/sim/element_kernels.hpp"
#include "src/sim/inputs.hpp"
#include "src/sim/messages.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/codegen/sim.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::sim {
namespace {

using graph::OperationKind;
using graph::TensorShape;
using graph::ValueId;

// The values computed so far in one scope.
using Values = std::map<ValueId, std::vector<float>>;
using Shapes = std::map<ValueId, TensorShape>;

using detail::malformed;
using detail::text;

// Holds the graph by reference and the top-level values in `top_`. `top_` is also where sequence
// elements are read during repeats.
class GraphEvaluator {
 public:
  explicit GraphEvaluator(const graph::ComputeGraph& graph) : graph_(graph) {}

  std::expected<std::vector<Tensor>, SimError> run(std::span<const Tensor> inputs) {
    std::vector<const TensorShape*> shapes;
    for (const graph::GraphInput& input : graph_.inputs()) shapes.push_back(&input.shape);
    // Input count and shapes are checked against the graph's inputs before any data is copied.
    VORN_TRY_VOID(detail::check_inputs(inputs, shapes));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      top_.insert_or_assign(graph_.inputs()[i].value, inputs[i].data);
    }
    VORN_TRY_VOID(run_operations(graph_.operations(), top_, graph_.value_shapes(), 0));
    std::vector<Tensor> outputs;
    for (const ValueId output : graph_.outputs()) {
      const auto value = top_.find(output);
      const auto shape = graph_.value_shapes().find(output);
      if (value == top_.end() || shape == graph_.value_shapes().end()) {
        return malformed(text("output ", output, " is not defined"));
      }
      // Each output is copied together with its shape.
      outputs.push_back(Tensor{shape->second, value->second});
    }
    return outputs;
  }

 private:
  std::expected<void, SimError> run_operations(const std::vector<graph::Operation>& operations,
                                               Values& values, const Shapes& shapes,
                                               std::size_t depth) {
    for (const graph::Operation& operation : operations) {
      // A repeat runs its body one level deeper. Any other operation is a single kernel.
      if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
        VORN_TRY_VOID(run_repeat(operation, *repeat, values, shapes, depth + 1));
        continue;
      }
      VORN_TRY_VOID(run_kernel(operation, values, shapes));
    }
    return {};
  }

  // Returns a pointer into a `std::map`, which stays valid while other entries are inserted.
  static std::expected<const TensorShape*, SimError> shape_of(ValueId value, const Shapes& shapes,
                                                              graph::OperationId operation) {
    const auto shape = shapes.find(value);
    if (shape == shapes.end()) return malformed(text(operation, ": ", value, " has no shape"));
    return &shape->second;
  }

  static std::expected<const std::vector<float>*, SimError> value_of(
      ValueId value, const Values& values, graph::OperationId operation) {
    const auto found = values.find(value);
    if (found == values.end()) {
      return malformed(text(operation, ": ", value, " is not defined where it is read"));
    }
    return &found->second;
  }

  std::expected<void, SimError> run_kernel(const graph::Operation& operation, Values& values,
                                           const Shapes& shapes) {
    // A placeholder: every kind except Repeat overwrites it. Repeats never reach here, because
    // `run_operations` sends them to `run_repeat`.
    detail::ElementKernel kernel = detail::ElementKernel::Gelu{};
    operation.kind.visit(support::overloaded{
        [&](const OperationKind::Gemm&) {
          // The graph evaluator always accumulates in F32.
          kernel = detail::ElementKernel::Gemm{mid::AccumulationPrecision::F32};
        },
        [&](const OperationKind::Gelu&) { kernel = detail::ElementKernel::Gelu{}; },
        [&](const OperationKind::Add&) { kernel = detail::ElementKernel::Add{}; },
        [&](const OperationKind::FlashAttention&) {
          kernel = detail::ElementKernel::FlashAttention{mid::AccumulationPrecision::F32};
        },
        [&](const OperationKind::Repeat&) {},
    });
    if (operation.results.size() != 1) {
      return malformed(text(operation.id, ": ", operation.kind, " has ", operation.results.size(),
                            " results, not 1"));
    }
    std::vector<const TensorShape*> input_shapes;
    std::vector<detail::Operand> operands;
    for (const ValueId input : operation.inputs) {
      VORN_TRY(const TensorShape* shape, shape_of(input, shapes, operation.id));
      VORN_TRY(const std::vector<float>* data, value_of(input, values, operation.id));
      input_shapes.push_back(shape);
      // The operand views the stored vector without copying it.
      operands.push_back(detail::Operand{shape, *data});
    }
    const ValueId result = operation.results[0];
    VORN_TRY(const TensorShape* output, shape_of(result, shapes, operation.id));
    // `compute` requires the shapes to have passed this check.
    if (auto fits = detail::check_shapes(kernel, input_shapes, *output); !fits) {
      return malformed(text(operation.id, ": ", fits.error()));
    }
    // The whole result is computed at once and rounded to F32.
    std::vector<float> data(output->elements());
    detail::compute(kernel, operands, *output, detail::Box::whole(*output),
                    mid::Precision::F32{}, data);
    values.insert_or_assign(result, std::move(data));
    return {};
  }

  std::expected<void, SimError> run_repeat(const graph::Operation& operation,
                                           const graph::Repeat& repeat, Values& values,
                                           const Shapes& shapes, std::size_t depth) {
    // `depth` is 1 for a repeat at top level, and each nested body adds 1.
    if (depth > graph::max_repeat_nesting) {
      return std::unexpected(SimError::NestingTooDeep{graph::max_repeat_nesting});
    }
    const graph::Region& body = repeat.body;
    const std::size_t carried = repeat.carried_inputs;
    // `inputs < carried` catches a sum that wrapped around.
    const std::size_t inputs = carried + repeat.invariant_inputs;
    // Operation inputs must equal carried + invariant, and results and yields must equal carried.
    // Arguments must equal inputs plus one per sequence.
    if (inputs < carried || operation.inputs.size() != inputs ||
        operation.results.size() != carried || body.yields.size() != carried ||
        body.arguments.size() != inputs + repeat.iterated_inputs.size()) {
      return malformed(text(operation.id, ": the repeat's inputs, results, arguments and yields ",
                            "do not fit its counts"));
    }
    // Argument i receives input i, then one element of each sequence.
    std::vector<const std::vector<ValueId>*> sequences;
    for (const graph::ValueSequenceId sequence : repeat.iterated_inputs) {
      // Iteration k reads element k of every sequence, so each sequence must exist and hold at
      // least `count` values.
      if (sequence.index() >= graph_.sequences().size() ||
          graph_.sequences()[sequence.index()].values.size() < repeat.count) {
        return malformed(text(operation.id, ": ", sequence, " holds fewer than ", repeat.count,
                              " values"));
      }
      sequences.push_back(&graph_.sequences()[sequence.index()].values);
    }
    // Carried values first, replaced after every iteration, then invariant values, which stay
    // fixed.
    std::vector<std::vector<float>> current;
    for (std::size_t i = 0; i < inputs; ++i) {
      VORN_TRY(const TensorShape* shape, shape_of(operation.inputs[i], shapes, operation.id));
      VORN_TRY(const TensorShape* argument, shape_of(body.arguments[i], body.value_shapes, operation.id));
      if (*shape != *argument) {
        return malformed(text(operation.id, ": argument ", body.arguments[i], " of shape ",
                              *argument, " receives ", operation.inputs[i], " of shape ", *shape));
      }
      VORN_TRY(const std::vector<float>* data, value_of(operation.inputs[i], values, operation.id));
      current.push_back(*data);
    }
    // Yields and results must keep the carried input's shape so each iteration can feed the next.
    for (std::size_t i = 0; i < carried; ++i) {
      VORN_TRY(const TensorShape* input, shape_of(operation.inputs[i], shapes, operation.id));
      VORN_TRY(const TensorShape* yield, shape_of(body.yields[i], body.value_shapes, operation.id));
      VORN_TRY(const TensorShape* result, shape_of(operation.results[i], shapes, operation.id));
      if (*yield != *input || *result != *input) {
        return malformed(text(operation.id, ": yield ", body.yields[i], " and result ",
                              operation.results[i], " must have the shape ", *input));
      }
    }
    // With `count` 0 the body never runs and the results are the carried inputs.
    for (std::uint32_t k = 0; k < repeat.count; ++k) {
      // A fresh scope per iteration holds only the body's arguments. Body values do not outlive an
      // iteration except through yields, and outer values are reachable only as arguments.
      Values scope;
      for (std::size_t i = 0; i < inputs; ++i) scope.insert_or_assign(body.arguments[i], current[i]);
      for (std::size_t s = 0; s < sequences.size(); ++s) {
        const ValueId element = (*sequences[s])[k];
        const ValueId argument = body.arguments[inputs + s];
        // Sequence elements are taken from the top-level values and shapes, whatever the nesting.
        VORN_TRY(const std::vector<float>* data, value_of(element, top_, operation.id));
        VORN_TRY(const TensorShape* shape, shape_of(element, graph_.value_shapes(), operation.id));
        VORN_TRY(const TensorShape* expected, shape_of(argument, body.value_shapes, operation.id));
        if (*shape != *expected) {
          return malformed(text(operation.id, ": argument ", argument, " of shape ", *expected,
                                " receives ", element, " of shape ", *shape));
        }
        scope.insert_or_assign(argument, *data);
      }
      // Nested repeats inside the body get `depth + 1`.
      VORN_TRY_VOID(run_operations(body.operations, scope, body.value_shapes, depth));
      for (std::size_t i = 0; i < carried; ++i) {
        VORN_TRY(const std::vector<float>* data, value_of(body.yields[i], scope, operation.id));
        // Only the carried part of `current` is updated from the yields.
        current[i] = *data;
      }
    }
    for (std::size_t i = 0; i < carried; ++i) {
      // The results are written to the enclosing scope only after the last iteration.
      values.insert_or_assign(operation.results[i], std::move(current[i]));
    }
    return {};
  }

  const graph::ComputeGraph& graph_;
  Values top_;
};

}  // namespace

std::expected<std::vector<Tensor>, SimError> evaluate(const graph::ComputeGraph& graph,
                                                      std::span<const Tensor> inputs) {
  // Shapes of every value, including those inside all repeat bodies, are collected and checked
  // before anything runs. The run itself happens inside `sizes.guard`.
  detail::Sizes sizes;
  for (const auto& [value, shape] : graph.value_shapes()) sizes.add(shape);
  // Bodies nested beyond the limit are refused by the run; the walk does not recurse.
  std::vector<const std::vector<graph::Operation>*> pending{&graph.operations()};
  while (!pending.empty()) {
    const std::vector<graph::Operation>& operations = *pending.back();
    pending.pop_back();
    for (const graph::Operation& operation : operations) {
      if (const auto* repeat = operation.kind.get_if<graph::Repeat>()) {
        for (const auto& [value, shape] : repeat->body.value_shapes) sizes.add(shape);
        pending.push_back(&repeat->body.operations);
      }
    }
  }
  VORN_TRY_VOID(sizes.check());
  return sizes.guard([&] { return GraphEvaluator(graph).run(inputs); });
}

}  // namespace vorn::codegen::sim
