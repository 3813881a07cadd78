// Fuzz target: a compute graph built from the input through every builder call, lowered to the
// mid level with a configuration drawn from the input, then (possibly altered by hand) lowered
// to tiles; the invariants each stage states are checked on its result.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "format_draws.hpp"
#include "fuzz_support.hpp"
#include "mid_alterations.hpp"
#include "pipeline_checks.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::fuzz {
namespace {

using namespace vorn::codegen;
using graph::ComputeGraph;
using graph::GraphError;
using graph::OperationKind;
using graph::RegionBuilder;
using graph::TensorShape;
using graph::ValueId;
using graph::ValueSequenceId;
using mid::MidOperation;
using mid::MidOperationKind;
using mid::MidValueId;

// Bounds per input, so that one input runs in milliseconds.
constexpr int max_commands = 48;      // builder calls, bodies included
constexpr int max_open_bodies = 3;    // repeat bodies being built at once
constexpr int max_body_commands = 8;  // builder calls per body
constexpr int max_list = 6;           // entries of value lists and sequences
constexpr int max_region_depth = 3;   // nesting of hand-built repeat bodies drawn as trees
// Chains deeper than this are never rendered.
constexpr std::size_t max_rendered_depth = 64;                   // see `renderable`
// Lowering to tiles is skipped when tile_work exceeds this, 16384.
constexpr std::uint64_t max_tile_work = std::uint64_t{1} << 14;  // see `tile_work`
// Both counts of `SimulationCost` below which a lowering is also simulated.
constexpr std::uint64_t max_simulation_size = std::uint64_t{1} << 16;
// Values and operations of hand-built repeat bodies take numbers from here up, far above the
// builder's own.
constexpr std::uint32_t hand_built_numbers = 0x40000000;

// Names are picked with replacement, so the same name may be given to several inputs and
// sequences, and the empty name is among them.
constexpr std::array<std::string_view, 4> names = {"x", "w", "weights", ""};

/// A cost model that prices every kernel, cast and rearrangement alike, with costs drawn from
/// the input (up to the largest 64-bit cost), so that cost sums can overflow.
class FlatCostModel final : public mid::CostModel {
 public:
  FlatCostModel(std::uint64_t kernel, std::uint64_t cast, std::uint64_t rearrange)
      : kernel_(kernel), cast_(cast), rearrange_(rearrange) {}
  // The kernel and its operand types are ignored; every kernel costs the one value given to the
  // constructor.
  std::uint64_t kernel_cost(const mid::MidKernel&, std::span<const mid::TensorType>,
                            const mid::TensorType&) const override {
    return kernel_;
  }
  std::uint64_t cast_cost(const TensorShape&, const mid::Precision&,
                          const mid::Precision&) const override {
    return cast_;
  }
  std::uint64_t rearrange_cost(const TensorShape&, const mid::Precision&, const mid::Layout&,
                               const mid::Layout&) const override {
    return rearrange_;
  }

 private:
  std::uint64_t kernel_;
  std::uint64_t cast_;
  std::uint64_t rearrange_;
};

/// What a builder call on a busy graph must leave unchanged.
struct GraphSnapshot {
  // The three counters of next identifiers reveal a call that issued identifiers before failing,
  // and the sizes reveal appended inputs, sequences or operations.
  std::uint32_t next_value;
  std::uint32_t next_operation;
  std::uint32_t next_sequence;
  std::size_t inputs;
  std::size_t sequences;
  std::size_t operations;
  // The output list is kept whole, since a failed set_outputs could replace it with a list of the
  // same size.
  std::vector<ValueId> outputs;

  explicit GraphSnapshot(const ComputeGraph& graph)
      : next_value(graph.next_value()),
        next_operation(graph.next_operation()),
        next_sequence(graph.next_sequence()),
        inputs(graph.inputs().size()),
        sequences(graph.sequences().size()),
        operations(graph.operations().size()),
        outputs(graph.outputs()) {}
  // The defaulted comparison compares every field, outputs element by element.
  bool operator==(const GraphSnapshot&) const = default;
};

class Pipeline {
 public:
  explicit Pipeline(FuzzedDataProvider& in) : in_(in) {}

  void run();

 private:
  // --- drawing shapes, values and lists
  TensorShape draw_shape(const std::vector<ValueId>& scope,
                         const std::map<ValueId, TensorShape>& shapes);
  ValueId draw_value(const std::vector<ValueId>& scope);
  std::vector<ValueId> draw_values(const std::vector<ValueId>& scope);
  std::vector<ValueId> draw_sequence_entries();
  ValueId fresh_hand_built_value() { return ValueId{next_hand_built_++}; }

  // --- hand-built operation kinds
  OperationKind draw_kind(const std::vector<TensorShape>& input_shapes);
  graph::Repeat draw_repeat(const std::vector<TensorShape>& input_shapes, int depth);
  graph::Repeat draw_chain(std::size_t depth, const TensorShape& shape);

  // --- builder calls
  bool graph_call();
  bool region_call(RegionBuilder& body, std::vector<ValueId>& scope);
  bool repeat_call();
  graph::RepeatBody draw_body();
  std::expected<std::vector<ValueId>, GraphError> build_body(RegionBuilder& body,
                                                             const graph::RepeatArguments& args);
  template <class Scope>
  bool typed_call(Scope& scope, std::vector<ValueId>& values,
                  const std::map<ValueId, TensorShape>& shapes);

  // --- mid level
  mid::LoweringConfig draw_config();
  void misuse_lowering_state(const mid::MidGraph& lowered, const mid::LoweringConfig& config,
                             const mid::CostModel& costs);

  // The provider belongs to the caller and must outlive the Pipeline; every decision below reads
  // it in a fixed order.
  FuzzedDataProvider& in_;
  ComputeGraph graph_;
  std::vector<ValueId> top_;  // the top-level values the builder returned, in order
  // graph_call and region_call both increment this counter, so calls inside bodies spend the same
  // max_commands budget as top-level ones.
  int commands_ = 0;
  // build_body raises this while its own calls run, and repeat_call hands out a callable body only
  // while fewer than max_open_bodies are open.
  int open_bodies_ = 0;
  bool hand_built_repeats_ = false;  // a repeat entered the graph through `operation`
  // Hand-built values and operations both take post-incremented numbers from this one counter,
  // starting at hand_built_numbers.
  std::uint32_t next_hand_built_ = hand_built_numbers;
  // Listings indent each level of nesting, so their length grows with the square of the
  // depth; deep programs are not rendered.
  std::size_t deepest_chain_ = 0;
  bool renderable() const { return deepest_chain_ <= max_rendered_depth; }
};

// ---------------------------------------------------------------------------------------------
// Shapes, values and lists

// Mostly the shape of a value in scope or its transpose, so that operations fit together.
TensorShape Pipeline::draw_shape(const std::vector<ValueId>& scope,
                                 const std::map<ValueId, TensorShape>& shapes) {
  // Modes 0 and 1 reuse the shape of a value in scope, and mode 1 swaps its last two axes, so {2,
  // 3, 5} becomes {2, 5, 3}. Modes 2 and 3, an empty scope or a value without a recorded shape
  // give a fresh shape.
  const int mode = in_.ConsumeIntegralInRange(0, 3);
  if (mode < 2 && !scope.empty()) {
    const auto found =
        shapes.find(scope[in_.ConsumeIntegralInRange<std::size_t>(0, scope.size() - 1)]);
    if (found != shapes.end()) {
      TensorShape shape = found->second;
      if (mode == 1 && shape.rank() >= 2) {
        std::swap(shape.dimensions[shape.rank() - 1], shape.dimensions[shape.rank() - 2]);
      }
      return shape;
    }
  }
  return draw_fresh_shape(in_);
}

// Mostly a value of `scope`; sometimes one that is unknown there or nowhere issued.
ValueId Pipeline::draw_value(const std::vector<ValueId>& scope) {
  // One in sixteen draws, and every draw from an empty scope, take this branch. Case 0 gives any
  // identifier, case 1 the next one the graph will issue, and case 2 a top-level value, or
  // ValueId{0} when none exists.
  if (scope.empty() || in_.ConsumeIntegralInRange(0, 15) == 0) {
    switch (in_.ConsumeIntegralInRange(0, 2)) {
      case 0:
        return ValueId{in_.ConsumeIntegral<std::uint32_t>()};
      case 1:
        return ValueId{graph_.next_value()};
      default:
        if (!top_.empty()) return top_[in_.ConsumeIntegralInRange<std::size_t>(0, top_.size() - 1)];
        return ValueId{0};
    }
  }
  // Counted from the end because the provider gives a range's minimum once its input is exhausted,
  // so an exhausted input picks the latest value.
  return scope[scope.size() - 1 - in_.ConsumeIntegralInRange<std::size_t>(0, scope.size() - 1)];
}

std::vector<ValueId> Pipeline::draw_values(const std::vector<ValueId>& scope) {
  // Zero to max_list values, each drawn on its own, so repeats and unknown identifiers occur.
  std::vector<ValueId> values(in_.ConsumeIntegralInRange<std::size_t>(0, max_list));
  for (ValueId& value : values) value = draw_value(scope);
  return values;
}

// Mostly entries of one shape (a value may repeat), sometimes any values.
std::vector<ValueId> Pipeline::draw_sequence_entries() {
  // One in eight draws, and every draw while no top-level value exists, give arbitrary values
  // instead of same-shaped ones.
  if (top_.empty() || in_.ConsumeIntegralInRange(0, 7) == 0) return draw_values(top_);
  const ValueId first = draw_value(top_);
  std::vector<ValueId> same_shape;
  const auto shape = graph_.value_shape(first);
  for (const ValueId value : top_) {
    if (graph_.value_shape(value) == shape) same_shape.push_back(value);
  }
  std::vector<ValueId> entries{first};
  // A length of 0 or 1 both give just first, which is always the first entry.
  const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, max_list);
  for (std::size_t i = 1; i < length; ++i) {
    entries.push_back(
        same_shape.empty() || in_.ConsumeBool()
            ? first
            : same_shape[in_.ConsumeIntegralInRange<std::size_t>(0, same_shape.size() - 1)]);
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Hand-built operation kinds, for the general `operation` builder, which checks only inputs

OperationKind Pipeline::draw_kind(const std::vector<TensorShape>& input_shapes) {
  // Cases 0 to 3 give the four plain kinds, case 4 a chain of nested repeats, and cases 5 and 6 a
  // repeat tree starting from depth 0.
  switch (in_.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return OperationKind::Gemm{};
    case 1:
      return OperationKind::Gelu{};
    case 2:
      return OperationKind::Add{};
    case 3:
      return OperationKind::FlashAttention{};
    case 4: {
      // The chain carries the first input's shape, or {4, 4} when there are no inputs.
      const TensorShape shape = input_shapes.empty() ? TensorShape{4, 4} : input_shapes.front();
      const std::size_t depth = draw_nesting(in_);
      // Only chains raise deepest_chain_, which decides whether the graph is rendered at all.
      deepest_chain_ = std::max(deepest_chain_, depth);
      return draw_chain(depth, shape);
    }
    default:
      return draw_repeat(input_shapes, 0);
  }
}

// A repeat whose counts, arguments, yields and sequences mostly fit its inputs but need not;
// its body may hold further repeats down to `max_region_depth`.
graph::Repeat Pipeline::draw_repeat(const std::vector<TensorShape>& input_shapes, int depth) {
  graph::Repeat repeat{};
  // One in eight repeats get any 32-bit count; the rest get 0 to 3, zero included.
  repeat.count = in_.ConsumeIntegralInRange(0, 7) == 0
                     ? in_.ConsumeIntegral<std::uint32_t>()
                     : in_.ConsumeIntegralInRange<std::uint32_t>(0, 3);
  // By default the carried and invariant counts add up to the number of inputs. One in eight
  // repeats replace both with draw_size values, which may lie near the top of size_t.
  const std::size_t carried = in_.ConsumeIntegralInRange<std::size_t>(0, input_shapes.size());
  repeat.carried_inputs = carried;
  repeat.invariant_inputs = input_shapes.size() - carried;
  if (in_.ConsumeIntegralInRange(0, 7) == 0) {
    repeat.carried_inputs = draw_size(in_);
    repeat.invariant_inputs = draw_size(in_);
  }
  const std::size_t sequences = in_.ConsumeIntegralInRange<std::size_t>(0, 2);
  for (std::size_t k = 0; k < sequences; ++k) {
    // The upper bound is next_sequence() itself, an identifier the graph has not issued.
    repeat.iterated_inputs.push_back(
        ValueSequenceId{in_.ConsumeIntegralInRange<std::uint32_t>(0, graph_.next_sequence())});
  }

  graph::Region& body = repeat.body;
  std::vector<ValueId> scope;
  // Each argument gets a fresh hand-built identifier, a recorded shape and a place in scope.
  // Inputs come first, then one per iterated sequence, then the optional extra.
  auto add_argument = [&](const TensorShape& shape) {
    const ValueId argument = fresh_hand_built_value();
    body.arguments.push_back(argument);
    body.value_shapes.emplace(argument, shape);
    scope.push_back(argument);
  };
  for (const TensorShape& shape : input_shapes) add_argument(shape);
  for (const ValueSequenceId sequence : repeat.iterated_inputs) {
    // A sequence's argument takes the shape of its first entry when that sequence exists and is
    // not empty, else {4, 4}.
    const bool known = sequence.index() < graph_.sequences().size() &&
                       !graph_.sequences()[sequence.index()].values.empty();
    const auto shape =
        known ? graph_.value_shape(graph_.sequences()[sequence.index()].values[0]) : std::nullopt;
    add_argument(shape.value_or(TensorShape{4, 4}));
  }
  // One in eight bodies get one argument more than the inputs and sequences call for, of shape
  // {1}.
  if (in_.ConsumeIntegralInRange(0, 7) == 0) add_argument(TensorShape{1});

  const std::size_t operations = in_.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t i = 0; i < operations; ++i) {
    // Inputs come from scope and sometimes from outside it; unknown identifiers are paired with an
    // empty shape.
    std::vector<ValueId> inputs = draw_values(scope);
    std::vector<TensorShape> shapes;
    for (const ValueId input : inputs) {
      const auto found = body.value_shapes.find(input);
      shapes.push_back(found != body.value_shapes.end() ? found->second : TensorShape{});
    }
    graph::Operation operation{
        graph::OperationId{next_hand_built_++}, inputs, {}, OperationKind::Gelu{}};
    // Below max_region_depth, one in four operations nest a repeat drawn from their input shapes.
    // Its results mirror the first min(carried_inputs, inputs) input shapes; with carried 2 and 3
    // inputs, that gives two results shaped like inputs 0 and 1.
    if (depth < max_region_depth && in_.ConsumeIntegralInRange(0, 3) == 0) {
      graph::Repeat nested = draw_repeat(shapes, depth + 1);
      const std::size_t results = std::min<std::size_t>(nested.carried_inputs, inputs.size());
      for (std::size_t r = 0; r < results; ++r) {
        const ValueId result = fresh_hand_built_value();
        operation.results.push_back(result);
        body.value_shapes.emplace(result, shapes[r]);
        scope.push_back(result);
      }
      operation.kind = std::move(nested);
    } else {
      // draw_kind gets no shapes here, so a chain in a body carries {4, 4} and a tree repeat
      // restarts at depth 0 with no inputs. The result takes the inferred shape, or {4, 4} when
      // inference fails.
      operation.kind = draw_kind({});
      const ValueId result = fresh_hand_built_value();
      operation.results.push_back(result);
      const auto inferred = graph::infer_shape(operation.kind, inputs, body.value_shapes);
      body.value_shapes.emplace(result, inferred ? *inferred : TensorShape{4, 4});
      scope.push_back(result);
    }
    body.operations.push_back(std::move(operation));
  }

  // Per carried input a body value of its shape, else its own argument.
  for (std::size_t i = 0; i < std::min(carried, input_shapes.size()); ++i) {
    ValueId yield = body.arguments[i];
    for (const ValueId value : scope) {
      const auto shape = body.value_shapes.find(value);
      if (shape != body.value_shapes.end() && shape->second == input_shapes[i] &&
          in_.ConsumeBool()) {
        yield = value;
      }
    }
    body.yields.push_back(yield);
  }
  // One in eight bodies get one extra yield beyond the carried inputs.
  if (in_.ConsumeIntegralInRange(0, 7) == 0) body.yields.push_back(draw_value(scope));
  return repeat;
}

// `depth` repeats each carrying one value of `shape` into the next, built from the innermost
// out so that nothing here recurses.
graph::Repeat Pipeline::draw_chain(std::size_t depth, const TensorShape& shape) {
  // The innermost repeat runs once with one carried input and no invariants; its body yields its
  // only argument unchanged.
  const ValueId innermost = fresh_hand_built_value();
  graph::Repeat current{
      1, 1, 0, {}, graph::Region{{innermost}, {}, {innermost}, {{innermost, shape}}}};
  // Each level wraps the previous repeat as the single operation of a new body mapping its
  // argument to its result. A depth of 3 gives two wraps, and a depth of 1 returns the innermost
  // alone.
  for (std::size_t level = 1; level < depth; ++level) {
    const ValueId argument = fresh_hand_built_value();
    const ValueId result = fresh_hand_built_value();
    graph::Operation inner{
        graph::OperationId{next_hand_built_++}, {argument}, {result}, std::move(current)};
    graph::Region body{{argument}, {}, {result}, {{argument, shape}, {result, shape}}};
    body.operations.push_back(std::move(inner));
    current = graph::Repeat{1, 1, 0, {}, std::move(body)};
  }
  return current;
}

// ---------------------------------------------------------------------------------------------
// Builder calls

template <class Scope>
bool Pipeline::typed_call(Scope& scope, std::vector<ValueId>& values,
                          const std::map<ValueId, TensorShape>& shapes) {
  // Cases 0 to 4 all overwrite one, and the default case returns by itself.
  std::expected<ValueId, GraphError> one = std::unexpected(GraphError::EmptyName{});
  switch (in_.ConsumeIntegralInRange(0, 5)) {
    case 0: {
      // The left operand is drawn in its own statement because the order in which a call's
      // arguments are evaluated is unspecified; this fixes which bytes go to which operand.
      const ValueId left = draw_value(values);
      one = scope.gemm(left, draw_value(values));
      break;
    }
    case 1:
      one = scope.gelu(draw_value(values));
      break;
    case 2: {
      const ValueId left = draw_value(values);
      one = scope.add(left, draw_value(values));
      break;
    }
    case 3: {
      // Query and key are drawn in separate statements for the same reason, fixing the byte order
      // across all three operands.
      const ValueId query = draw_value(values);
      const ValueId key = draw_value(values);
      one = scope.flash_attention(query, key, draw_value(values));
      break;
    }
    case 4: {
      const std::vector<ValueId> inputs = draw_values(values);
      one = scope.inferred_result(draw_kind({}), inputs);
      break;
    }
    default: {
      const std::vector<ValueId> inputs = draw_values(values);
      std::vector<TensorShape> input_shapes;
      for (const ValueId input : inputs) {
        const auto found = shapes.find(input);
        input_shapes.push_back(found != shapes.end() ? found->second : TensorShape{});
      }
      // The general builder gets a kind drawn against the input shapes. Its result shapes mirror
      // the carried inputs for a repeat, else one drawn shape.
      const OperationKind kind = draw_kind(input_shapes);
      std::vector<TensorShape> result_shapes;
      if (const auto* repeat = kind.get_if<OperationKind::Repeat>()) {
        for (std::size_t i = 0; i < std::min(repeat->carried_inputs, input_shapes.size()); ++i) {
          result_shapes.push_back(input_shapes[i]);
        }
      } else {
        result_shapes.push_back(draw_shape(values, shapes));
      }
      // One in eight result lists are resized to 0 to 3 entries, cutting shapes off or adding
      // default-constructed ones.
      if (in_.ConsumeIntegralInRange(0, 7) == 0) {
        result_shapes.resize(in_.ConsumeIntegralInRange<std::size_t>(0, 3));
      }
      const auto results = scope.operation(kind, inputs, result_shapes);
      if (!results) {
        render(results.error());
        return false;
      }
      // Set only once the builder accepted a repeat, which relaxes the tile-lowering check in run.
      if (kind.is<OperationKind::Repeat>()) hand_built_repeats_ = true;
      values.insert(values.end(), results->begin(), results->end());
      return true;
    }
  }
  if (!one) {
    render(one.error());
    return false;
  }
  values.push_back(*one);
  return true;
}

// One builder call on the graph; true when it succeeded.
bool Pipeline::graph_call() {
  ++commands_;
  // Cases 0 and 1 add an input, case 2 a sequence, case 3 a repeat and case 4 the outputs; cases 5
  // to 9 make a typed call on the top level.
  switch (in_.ConsumeIntegralInRange(0, 9)) {
    case 0:
    case 1: {
      const std::string_view name = in_.PickValueInArray(names);
      // One in sixteen inputs get any byte cast to GraphInputKind; the rest are Host or Parameter
      // with equal chance.
      const auto kind =
          in_.ConsumeIntegralInRange(0, 15) == 0
              ? static_cast<graph::GraphInputKind>(in_.ConsumeIntegral<std::uint8_t>())
              : (in_.ConsumeBool() ? graph::GraphInputKind::Host
                                   : graph::GraphInputKind::Parameter);
      TensorShape shape = draw_shape(top_, graph_.value_shapes());
      // check_elements sees the shape before it is moved into the builder.
      check_elements(shape);
      const auto value = graph_.input(name, kind, std::move(shape));
      if (!value) return false;
      top_.push_back(*value);
      return true;
    }
    case 2: {
      const std::string_view name = in_.PickValueInArray(names);
      return graph_.value_sequence(name, draw_sequence_entries()).has_value();
    }
    case 3:
      return repeat_call();
    case 4: {
      // The output list may be given as one of the graph's own lists.
      switch (in_.ConsumeIntegralInRange(0, 3)) {
        case 0:
          return graph_.set_outputs(graph_.outputs()).has_value();
        case 1:
          // Without any sequence this case falls through to a freshly drawn list.
          if (!graph_.sequences().empty()) {
            return graph_.set_outputs(graph_.sequences().back().values).has_value();
          }
          [[fallthrough]];
        default:
          return graph_.set_outputs(draw_values(top_)).has_value();
      }
    }
    default:
      return typed_call(graph_, top_, graph_.value_shapes());
  }
}

// One builder call on a body under construction, or on the enclosing graph, which is busy:
// such a call must fail and leave the graph as it was.
bool Pipeline::region_call(RegionBuilder& body, std::vector<ValueId>& scope) {
  // One in six calls inside a body go to the enclosing graph instead. That call must fail, and the
  // snapshot shows that no counter, list size or output changed; graph_call counts it against the
  // budget itself.
  if (in_.ConsumeIntegralInRange(0, 5) == 0) {
    const GraphSnapshot before(graph_);
    const bool succeeded = graph_call();
    require(!succeeded, "a builder call on a graph busy with a repeat succeeded");
    require(GraphSnapshot(graph_) == before, "a failed builder call changed a busy graph");
    return false;
  }
  ++commands_;
  // One in sixteen body calls first render the unfinished body, unless the pipeline is too deep to
  // render.
  if (in_.ConsumeIntegralInRange(0, 15) == 0 && renderable()) render(body);
  return typed_call(body, scope, body.shapes());
}

std::expected<std::vector<ValueId>, GraphError> Pipeline::build_body(
    RegionBuilder& body, const graph::RepeatArguments& args) {
  ++open_bodies_;
  // Calls inside the body see its arguments first and every result they add after them.
  std::vector<ValueId> scope = body.arguments();
  const int calls = in_.ConsumeIntegralInRange(0, max_body_commands);
  // The body stops early once the shared command budget runs out.
  for (int i = 0; i < calls && commands_ < max_commands; ++i) region_call(body, scope);
  --open_bodies_;
  // One in sixteen bodies report EmptyRepeat. One in eight of the rest yield arbitrary values,
  // whose number need not match the carried arguments.
  if (in_.ConsumeIntegralInRange(0, 15) == 0) return std::unexpected(GraphError::EmptyRepeat{});
  if (in_.ConsumeIntegralInRange(0, 7) == 0) return draw_values(scope);
  std::vector<ValueId> yields;
  for (const ValueId carried : args.carried) {
    // The latest value with the carried argument's shape, or an earlier one.
    ValueId yield = carried;
    const auto shape = body.value_shape(carried);
    for (const ValueId value : scope) {
      // Each scope value of the carried argument's shape replaces the yield with chance three in
      // four.
      if (body.value_shape(value) == shape && in_.ConsumeIntegralInRange(0, 3) != 0) yield = value;
    }
    yields.push_back(yield);
  }
  return yields;
}

graph::RepeatBody Pipeline::draw_body() {
  // One in thirty-two repeats get an empty callable.
  if (in_.ConsumeIntegralInRange(0, 31) == 0) return {};  // an empty callable
  // The callable captures this and forwards to build_body, which draws from the same provider.
  return [this](RegionBuilder& body, const graph::RepeatArguments& args) {
    return build_body(body, args);
  };
}

bool Pipeline::repeat_call() {
  // One in sixteen repeats get any 32-bit count, zero included; the rest get 1 to 3.
  const std::uint32_t count = in_.ConsumeIntegralInRange(0, 15) == 0
                                  ? in_.ConsumeIntegral<std::uint32_t>()
                                  : in_.ConsumeIntegralInRange<std::uint32_t>(1, 3);
  // Carried values and invariants may be given as lists the body can change.
  std::vector<ValueId> carried_list;
  std::vector<ValueId> invariant_list;
  // The choice returns a reference: the graph's outputs, the first sequence's values, or own
  // filled freshly. Carried values and invariants may therefore even name the same list.
  auto list = [&](std::vector<ValueId>& own) -> const std::vector<ValueId>& {
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return graph_.outputs();
      case 1:
        if (!graph_.sequences().empty()) return graph_.sequences().front().values;
        [[fallthrough]];
      default:
        own = draw_values(top_);
        return own;
    }
  };
  const std::vector<ValueId>& carried = list(carried_list);
  const std::vector<ValueId>& invariants = list(invariant_list);
  // Zero to two iterated sequences. One in sixteen take any 32-bit identifier; the rest range up
  // to next_sequence().
  std::vector<ValueSequenceId> iterated(in_.ConsumeIntegralInRange<std::size_t>(0, 2));
  for (ValueSequenceId& sequence : iterated) {
    sequence =
        ValueSequenceId{in_.ConsumeIntegralInRange(0, 15) == 0
                            ? in_.ConsumeIntegral<std::uint32_t>()
                            : in_.ConsumeIntegralInRange<std::uint32_t>(0, graph_.next_sequence())};
  }
  // Once max_open_bodies bodies are open, the repeat gets an empty callable.
  const graph::RepeatBody body = open_bodies_ < max_open_bodies ? draw_body() : graph::RepeatBody{};
  const auto results = graph_.repeat(count, carried, invariants, iterated, body);
  if (!results) {
    render(results.error());
    return false;
  }
  top_.insert(top_.end(), results->begin(), results->end());
  return true;
}

// ---------------------------------------------------------------------------------------------
// The mid level

mid::LoweringConfig Pipeline::draw_config() {
  // Zero tiles is among the counts drawn.
  const std::uint16_t tiles = in_.ConsumeIntegralInRange<std::uint16_t>(0, 64);
  mid::LoweringConfig config(tiles);
  // Case 0 gives the defaults for a possibly different tile count, case 1 no candidates, and case
  // 2 a mix. Cases 3 to 7 keep what the constructor set.
  switch (in_.ConsumeIntegralInRange(0, 7)) {
    case 0:
      config.kernel_candidates = mid::default_kernel_candidates(draw_tile_count(in_, tiles));
      break;
    case 1:
      config.kernel_candidates.clear();
      break;
    case 2: {
      // Some of the defaults in another order, and candidates of any kind.
      std::vector<mid::KernelCandidate> defaults = std::move(config.kernel_candidates);
      config.kernel_candidates.clear();
      for (std::size_t i = in_.ConsumeIntegralInRange<std::size_t>(1, 10); i > 0; --i) {
        if (in_.ConsumeBool()) {
          config.kernel_candidates.push_back(
              defaults[in_.ConsumeIntegralInRange<std::size_t>(0, defaults.size() - 1)]);
        } else {
          config.kernel_candidates.push_back(draw_candidate(in_, tiles));
        }
      }
      break;
    }
    default:
      break;
  }
  // Each graph input gets a drawn format with chance 31 in 32. with_input returns a new
  // configuration, which is assigned back.
  for (const graph::GraphInput& input : graph_.inputs()) {
    if (in_.ConsumeIntegralInRange(0, 31) != 0) {
      config = config.with_input(input.value, draw_format(in_, tiles));
    }
  }
  // One in eight configurations also give a format to a drawn value, which may be no input or no
  // value at all.
  if (in_.ConsumeIntegralInRange(0, 7) == 0) {
    const ValueId value = draw_value(top_);
    config = config.with_input(value, draw_format(in_, tiles));
  }
  return config;
}

// Calls the lowering's building blocks directly with values the state may not hold: a value
// it did not create is an error that changes nothing.
void Pipeline::misuse_lowering_state(const mid::MidGraph& lowered,
                                     const mid::LoweringConfig& config,
                                     const mid::CostModel& costs) {
  // The state copies the lowered values, and identifiers below before are exactly those it holds.
  mid::LoweringState state{lowered.values};
  const std::size_t before = state.values.size();
  auto draw_id = [&](MidValueId known) {
    return in_.ConsumeBool() ? known : MidValueId{in_.ConsumeIntegral<std::uint32_t>()};
  };
  // Half the draws give an identifier in 0 to before - 1, the rest any 32-bit value. With before
  // equal to 0 the range is just 0, which counts as unknown.
  const MidValueId value = draw_id(MidValueId{in_.ConsumeIntegralInRange<std::uint32_t>(
      0, before > 0 ? static_cast<std::uint32_t>(before - 1) : 0)});
  const bool known = value.index() < before;
  require(state.get(value).has_value() == known, "the state reads a value it did not create");

  const mid::TensorFormat target =
      draw_format(in_, in_.ConsumeIntegralInRange<std::uint16_t>(0, 64));
  std::vector<MidOperation> operations;
  const auto converted =
      mid::ensure_format(value, target, graph::OperationId{0}, costs, state, operations);
  // An unknown value must fail with UnknownMidValue naming it, emit no operations and add no
  // values.
  if (!known) {
    require(
        !converted &&
            converted.error() == mid::LoweringError(mid::LoweringError::UnknownMidValue{value}) &&
            operations.empty() && state.values.size() == before,
        "ensure_format converts a value the state did not create");
  } else {
    // A known value must end in the target format, with one new value per emitted operation and at
    // most two operations.
    require(converted && converted->index() < state.values.size() &&
                state.values[converted->index()].tensor_type.format == target &&
                operations.size() == state.values.size() - before && operations.size() <= 2,
            "ensure_format did not convert to its target with one value per conversion");
  }

  // The graph's operations once more, each graph input standing for a value drawn alike.
  mid::ValueMap values;
  // Inputs are paired up to the shorter list, each mapped to its lowered value or to an arbitrary
  // identifier.
  for (std::size_t i = 0; i < graph_.inputs().size() && i < lowered.inputs.size(); ++i) {
    values.insert_or_assign(graph_.inputs()[i].value, draw_id(lowered.inputs[i].value));
  }
  // This runs on the same state that ensure_format may already have extended; its result is only
  // rendered.
  const auto relowered = mid::lower_operations(graph_.operations(), values, graph_.value_shapes(),
                                               graph_, config, costs, state);
  if (!relowered) render(relowered.error());
}

// ---------------------------------------------------------------------------------------------

void Pipeline::run() {
  // The top level ends on the command budget, on exhausted input, or on a one in sixteen draw.
  while (commands_ < max_commands && in_.remaining_bytes() > 0 &&
         in_.ConsumeIntegralInRange(0, 15) != 0) {
    graph_call();
  }
  if (in_.ConsumeIntegralInRange(0, 7) == 0) {
    // The graph is rendered through a copy, so copying runs too.
    const ComputeGraph copy = graph_;
    if (renderable()) render(copy);
  }

  const mid::LoweringConfig config = draw_config();
  const bool flat_costs = in_.ConsumeIntegralInRange(0, 7) == 0;
  // The flat model is built whether or not it is chosen, so the same bytes are consumed either
  // way.
  const FlatCostModel flat{in_.ConsumeIntegral<std::uint64_t>(),
                           in_.ConsumeIntegral<std::uint64_t>(),
                           in_.ConsumeIntegral<std::uint64_t>()};
  const mid::ToyCostModel toy;
  const mid::CostModel& costs = flat_costs ? static_cast<const mid::CostModel&>(flat) : toy;
  const auto lowered = mid::lower(graph_, config, costs);
  if (!lowered) {
    render(lowered.error());
    return;
  }
  // check_mid runs before mid::verify, and any rejection by verify is fatal.
  check_mid(*lowered, graph_, config);
  const auto mid_verified = mid::verify(*lowered);
  if (!mid_verified) {
    fail("mid::verify rejects a lowered graph: " + to_string(mid_verified.error()));
  }
  if (in_.ConsumeIntegralInRange(0, 3) == 0 && renderable()) render(*lowered);
  // The misuse runs on a fresh state copied from the lowered values; the lowered graph itself is
  // const and stays as it was.
  if (in_.ConsumeIntegralInRange(0, 7) == 0) misuse_lowering_state(*lowered, config, costs);

  mid::MidGraph altered = *lowered;
  // alter runs only in one of four inputs, and the short-circuit means no bytes are consumed for
  // it otherwise.
  const bool changed = in_.ConsumeIntegralInRange(0, 3) == 0 && alter(in_, altered);
  low::LowLoweringConfig tiles{draw_tile_count(in_, config.tile_count)};
  if (in_.ConsumeBool()) tiles.residency = low::Residency::NeededShards;
  // Skipped before tile lowering when the estimated work exceeds max_tile_work.
  if (tile_work(altered, tiles.tile_count) > max_tile_work) return;
  const auto program = low::lower_to_tiles(altered, tiles);
  if (!program) {
    // A graph the builder made alone must get through both stages when the tile counts agree.
    require(changed || hand_built_repeats_ || tiles.tile_count != config.tile_count ||
                !program.error().is<low::LowLoweringError::InvalidRepeat>(),
            "a repeat the graph builder accepted is rejected by tile lowering");
    render(program.error());
    return;
  }
  check_low(*program, altered, tiles);
  // What tile lowering makes of a mid-level graph that verifies, verifies too; a graph altered
  // by hand may break rules tile lowering does not check.
  const auto low_verified = low::verify(*program);
  // Failing verification is fatal for an unaltered graph, and for an altered one that still passes
  // mid::verify.
  if (!low_verified && (!changed || mid::verify(altered))) {
    fail("low::verify rejects a lowered program: " + to_string(low_verified.error()));
  }
  // Every lowered program must move at least its exchange lower bound.
  require(low::exchange_volume(*program).bytes >= low::exchange_lower_bound(*program),
          "a program moves fewer bytes than its exchange lower bound");
  // Only unaltered graphs are simulated, and only when both elements and work are at most 2^16.
  if (!changed) {
    const codegen::sim::SimulationCost cost = codegen::sim::simulation_cost(altered, *program);
    if (cost.elements <= max_simulation_size && cost.work <= max_simulation_size) {
      check_simulation(altered, *program);
    }
  }
  if (in_.ConsumeIntegralInRange(0, 3) == 0 && renderable() && !changed) render(*program);
}

}  // namespace
}  // namespace vorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::fuzz::guarded([&] {
    // The provider and the whole pipeline live inside guarded, so any exception they throw is
    // reported as a finding.
    FuzzedDataProvider in(data, size);
    vorn::fuzz::Pipeline(in).run();
  });
  return 0;
}
