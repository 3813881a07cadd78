// Inputs only a caller building structures by hand can make: values the lowering state never
// created, repeats nested deeper than the limit, and sequences longer than a repeat's count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/expected_matchers.hpp"
#include "support/text_count.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {
namespace {

using graph::ComputeGraph;
using graph::OperationId;
using graph::TensorShape;
using graph::ValueId;
using testing::FailsWith;
using testing::HasValue;
using Yields = std::expected<std::vector<ValueId>, graph::GraphError>;

const Precision f16 = Precision::F16{};
const Precision f32 = Precision::F32{};
// A single cost model instance is shared by every lowering call in this file.
const ToyCostModel toy;

TEST(UnknownMidValues, AreReportedWhereverTheStateIsRead) {
  ComputeGraph graph;
  const ValueId x = *graph.host_input("x", {4, 4});
  const ValueId p = *graph.parameter("p", {4, 4});
  const graph::ValueSequenceId s = *graph.value_sequence("s", {p});
  (void)*graph.gelu(x);
  const graph::RepeatBody gelu_of_carried = [](graph::RegionBuilder& body,
                                               const graph::RepeatArguments& args) -> Yields {
    VORN_TRY(const ValueId activated, body.gelu(args.carried[0]));
    return std::vector<ValueId>{activated};
  };
  // The graph holds two operations: the GELU of x at index 0 and the repeat at index 1. The repeat
  // carries x and iterates over s, which holds only p.
  ASSERT_TRUE(HasValue(graph.repeat(1, {x}, {}, {s}, gelu_of_carried)));
  const TensorFormat rows{f16, Layout::row_sharded(4)};
  const LoweringConfig config = LoweringConfig(4).with_input(x, rows).with_input(p, rows);
  // Single-operation spans let each case lower one operation on its own against a prepared value
  // map.
  const std::span<const graph::Operation> gelu(&graph.operations()[0], 1);
  const std::span<const graph::Operation> repeat(&graph.operations()[1], 1);
  // The state in each case holds only %0 and %1, so %7 names no mid value.
  const MidValueId stray{7};

  struct Case {
    const char* name;
    std::function<std::expected<void, LoweringError>(LoweringState&, ValueMap&,
                                                     std::vector<MidOperation>&)>
        call;
  };
  // Each function under test returns a different success type. This maps all of them to
  // expected<void> and keeps any error unchanged.
  const auto discard = [](const auto& result) -> std::expected<void, LoweringError> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  // Each case reaches a state read by a different path: a direct get, a format conversion, a
  // kernel operand, a repeat's carried input, and a sequence entry.
  const Case cases[] = {
      {"get", [&](LoweringState& state, ValueMap&,
                  std::vector<MidOperation>&) { return discard(state.get(stray)); }},
      {"ensure_format",
       [&](LoweringState& state, ValueMap&, std::vector<MidOperation>& operations) {
         return discard(ensure_format(stray, rows, OperationId{0}, toy, state, operations));
       }},
      {"kernel input",
       [&](LoweringState& state, ValueMap& values, std::vector<MidOperation>&) {
         values.insert_or_assign(x, stray);
         return discard(
             lower_operations(gelu, values, graph.value_shapes(), graph, config, toy, state));
       }},
      {"carried value",
       [&](LoweringState& state, ValueMap& values, std::vector<MidOperation>&) {
         values.insert_or_assign(x, stray);
         return discard(
             lower_operations(repeat, values, graph.value_shapes(), graph, config, toy, state));
       }},
      {"sequence entry",
       [&](LoweringState& state, ValueMap& values, std::vector<MidOperation>& operations) {
         // p is the only entry of s, so the sequence entry is what the repeat reads as %7.
         values.insert_or_assign(p, stray);
         return lower_repeat(graph.operations()[1],
                             *graph.operations()[1].kind.get_if<graph::Repeat>(), values, graph,
                             config, toy, state, operations);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state holds x and p; the map names them, before the case points one elsewhere.
    LoweringState state;
    // state.value creates mid values in order, so x becomes %0 and p becomes %1.
    ValueMap values{{x, state.value(x, TensorType({4, 4}, rows))},
                    {p, state.value(p, TensorType({4, 4}, rows))}};
    std::vector<MidOperation> operations;
    EXPECT_TRUE(
        FailsWith(c.call(state, values, operations), LoweringError::UnknownMidValue{stray}));
    // A failed lookup must leave the state and the operation list as they were, with no partial
    // work behind it.
    EXPECT_EQ(state.values.size(), 2U) << "nothing was created";
    EXPECT_TRUE(operations.empty());
  }
  LoweringState state;
  const MidValueId made = state.value(x, TensorType({4, 4}, rows));
  // On success, get returns a pointer into state.values at the value's index.
  ASSERT_TRUE(HasValue(state.get(made)));
  EXPECT_EQ(*state.get(made), &state.values[0]);
}

TEST(EnsureFormat, ReadsATargetHeldInTheListItGrows) {
  // The target is the format of a cast already in the full list: growing the list moves it.
  const TensorFormat rows{f16, Layout::row_sharded(4)};
  const TensorFormat columns{f32, Layout::row_major(TensorTiling{
                                      4, 1, {{TensorAxis::FromEnd{1}, 4, 1, Padding::Reject}}})};
  LoweringState state;
  const MidValueId x = state.value(ValueId{0}, TensorType({4, 4}, rows));
  std::vector<MidOperation> operations;
  // The first call appends a cast of x to F32 that keeps the row layout.
  ASSERT_TRUE(HasValue(
      ensure_format(x, TensorFormat{f32, rows.layout}, OperationId{0}, toy, state, operations)));
  // shrink_to_fit is only a request, so the assertion confirms that the next append has to
  // reallocate the list.
  operations.shrink_to_fit();
  ASSERT_EQ(operations.size(), operations.capacity());
  // The cast is given requirements whose output format is `columns`. That format is then passed by
  // reference into the list that ensure_format will grow.
  MidOperation& held = operations.back();
  held.kernel_requirements =
      KernelRequirements{{}, OperandRequirement{columns, 1}, OutputAliasing::Fresh{}, {}};
  // If ensure_format read its target after appending, the reference would point into freed
  // storage. The checks below need the format to still be `columns`.
  const auto converted = ensure_format(x, held.kernel_requirements->output.format, OperationId{0},
                                       toy, state, operations);
  ASSERT_TRUE(HasValue(converted));
  EXPECT_EQ(state.values[converted->index()].tensor_type.format, columns);
  EXPECT_EQ(operations.size(), 3U) << "a cast to F32, then a rearrangement to columns";
}

// A graph repeat without inputs or results whose bodies nest `levels` repeats, itself
// included; the repeat at depth d has id d.
graph::Operation nested_repeats(std::uint32_t levels) {
  graph::Operation operation{OperationId{levels}, {}, {}, graph::Repeat{1, 0, 0, {}, {}}};
  for (std::uint32_t depth = levels - 1; depth > 0; --depth) {
    graph::Region body;
    body.operations.push_back(std::move(operation));
    operation =
        graph::Operation{OperationId{depth}, {}, {}, graph::Repeat{1, 0, 0, {}, std::move(body)}};
  }
  return operation;
}

// The depth of the deepest repeat among `operations` and their bodies, counted by a walk.
std::size_t deepest(const std::vector<MidOperation>& operations) {
  // The walk follows only the first operation of each list and stops at an empty list or a
  // non-repeat. It runs in a loop, not by recursion, so even 5000 levels cost no stack.
  std::size_t depth = 0;
  for (const std::vector<MidOperation>* list = &operations; !list->empty();) {
    const MidRepeat* repeat = list->front().kind.get_if<MidRepeat>();
    if (repeat == nullptr) break;
    ++depth;
    list = &repeat->body.operations;
  }
  return depth;
}

// Both entry points, lower_operations and lower_repeat, must reject the nest before they create
// anything. The error names op limit + 1 even for 5000 levels, which shows lowering stops at the
// first repeat past the limit.
TEST(RepeatNesting, LoweringRejectsRepeatsDeeperThanTheLimitBeforeRecursing) {
  constexpr std::uint32_t limit = graph::max_repeat_nesting;
  const ComputeGraph graph;
  const LoweringConfig config(4);
  struct Case {
    const char* name;
    std::uint32_t levels;
    std::optional<LoweringError> error;
  };
  const Case cases[] = {
      {"at the limit", limit, std::nullopt},
      {"one deeper", limit + 1, LoweringError::NestingTooDeep{OperationId{limit + 1}}},
      {"five thousand deep", 5'000, LoweringError::NestingTooDeep{OperationId{limit + 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<graph::Operation> source;
    source.push_back(nested_repeats(c.levels));  // moved: copying recurses once per level
    LoweringState state;
    ValueMap values;
    // The value map and shape table are empty because these repeats have no inputs or results.
    const auto lowered = lower_operations(source, values, {}, graph, config, toy, state);
    std::vector<MidOperation> operations;
    const auto single = lower_repeat(source[0], *source[0].kind.get_if<graph::Repeat>(), values,
                                     graph, config, toy, state, operations);
    if (!c.error) {
      ASSERT_TRUE(HasValue(lowered));
      EXPECT_EQ(deepest(*lowered), limit);
      ASSERT_TRUE(HasValue(single));
      EXPECT_EQ(deepest(operations), limit);
      continue;
    }
    EXPECT_TRUE(FailsWith(lowered, *c.error));
    EXPECT_TRUE(FailsWith(single, *c.error));
    // A rejected repeat must not leave a partial operation in the output list.
    EXPECT_TRUE(operations.empty());
  }
}

TEST(RepeatNesting, AGraphAtTheLimitLowersAndPrintsWhole) {
  ComputeGraph built;
  // A nest exactly at the limit passes through graph building, mid lowering and printing.
  const graph::Operation nested = nested_repeats(graph::max_repeat_nesting);
  ASSERT_TRUE(HasValue(built.operation(nested.kind, {}, {})));
  const auto lowered = lower(built, LoweringConfig(4), toy);
  ASSERT_TRUE(HasValue(lowered));
  EXPECT_EQ(deepest(lowered->operations), graph::max_repeat_nesting);
  // The text must hold no elision marker, so every level is printed in full.
  EXPECT_EQ(support::to_text(*lowered).find("elided"), std::string::npos);
}

// A mid-level repeat without inputs or results whose bodies nest `levels` repeats.
MidOperation nested_mid_repeats(std::size_t levels) {
  // The innermost repeat has an empty body, and each turn of the loop adds one enclosing level.
  // Levels 0 and 1 both give a single repeat.
  MidOperation operation{std::nullopt, {}, {}, MidRepeat{1, 0, 0, {}, {{}, {}, {}, 0}},
                         std::nullopt, 0};
  for (std::size_t level = 1; level < levels; ++level) {
    MidRegion body{{}, {}, {}, 0};
    body.operations.push_back(std::move(operation));
    operation = MidOperation{std::nullopt, {}, {}, MidRepeat{1, 0, 0, {}, std::move(body)},
                             std::nullopt, 0};
  }
  return operation;
}

TEST(RepeatNesting, PrintingElidesBodiesDeeperThanTheLimit) {
  const std::string marker = "body <elided: nested deeper than 256>";
  // The 10000 levels go far beyond the print limit. Only its first 256 bodies may appear in full.
  const MidOperation deep = nested_mid_repeats(10'000);
  const MidRepeat& repeat = *deep.kind.get_if<MidRepeat>();
  const MidGraph program{{}, {}, {nested_mid_repeats(graph::max_repeat_nesting + 1)}, {}, 0};
  // Printing can start from the operation, the repeat, its body, or a graph holding a 257-deep
  // nest. In every case the text shows 256 full bodies and exactly one marker.
  for (const std::string& text : {support::to_text(deep), support::to_text(repeat),
                                  support::to_text(repeat.body), support::to_text(program)}) {
    EXPECT_EQ(testing::occurrences(text, "body [] cost 0 {"), graph::max_repeat_nesting);
    EXPECT_EQ(testing::occurrences(text, marker), 1U);
  }
}

TEST(LongSequences, OnlyTheEntriesAnIterationReadsAreKeptAndConverted) {
  // Five weights, the first in F16 and the rest in F32, iterated twice: only the second
  // weight is read besides the first, so it alone is converted.
  ComputeGraph graph;
  const ValueId x = *graph.host_input("x", {4, 4});
  std::vector<ValueId> weights;
  // w0 is F16 like x and w1 to w4 are F32, but a count of 2 reads only w0 and w1.
  for (int i = 0; i < 5; ++i) {
    weights.push_back(*graph.parameter("w" + std::to_string(i), {4, 4}));
  }
  const graph::ValueSequenceId s = *graph.value_sequence("weights", weights);
  const auto results =
      graph.repeat(2, {x}, {}, {s},
                   [](graph::RegionBuilder& body, const graph::RepeatArguments& args) -> Yields {
                     VORN_TRY(const ValueId sum, body.add(args.carried[0], args.iterated[0]));
                     return std::vector<ValueId>{sum};
                   });
  ASSERT_TRUE(HasValue(results));
  const Layout rows = Layout::row_sharded(4);
  LoweringConfig config = LoweringConfig(4).with_input(x, {f16, rows});
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // with_input takes the config as an rvalue, so the chain moves it through each step.
    config = std::move(config).with_input(weights[i], {i == 0 ? f16 : f32, rows});
  }
  const auto lowered = lower(graph, config, toy);
  ASSERT_TRUE(HasValue(lowered));
  ASSERT_EQ(lowered->operations.size(), 2U);
  // The only operation ahead of the repeat is the precision cast of %2, which is w1. w2 to w4
  // produce no cast and never appear in the sequence.
  EXPECT_EQ(lowered->operations[0].kind,
            MidOperationKind(MidOperationKind::CastPrecision{f32, f16}));
  EXPECT_EQ(lowered->operations[0].inputs, std::vector<MidValueId>{MidValueId{2}});
  const MidRepeat& repeat = *lowered->operations[1].kind.get_if<MidRepeat>();
  // The sequence keeps w0 as %1 unchanged and replaces w1 with the cast's result.
  EXPECT_EQ(
      repeat.iterated_inputs,
      (std::vector<std::vector<MidValueId>>{{MidValueId{1}, lowered->operations[0].results[0]}}));
}

TEST(LongSequences, AHandMadeRepeatOfCountZeroKeepsNoEntryAndStillCompiles) {
  ComputeGraph graph;
  const ValueId x = *graph.host_input("x", {4, 4});
  const ValueId w = *graph.parameter("w", {4, 4});
  const graph::ValueSequenceId s = *graph.value_sequence("weights", {w});
  // The repeat builder refuses a count of 0; a hand-made record given to `operation` does not.
  const TensorShape shape{4, 4};
  // Body ids 1000 and 1001 stay clear of the ids the graph assigns. The body yields its carried
  // argument, and each argument's shape is recorded.
  const ValueId carried{1000}, iterated{1001};
  graph::Region body{{carried, iterated}, {}, {carried}, {{carried, shape}, {iterated, shape}}};
  // This record has count 0, one carried input x, and the sequence s.
  const auto results = graph.operation(graph::Repeat{0, 1, 0, {s}, std::move(body)}, {x}, {shape});
  ASSERT_TRUE(HasValue(results));
  ASSERT_TRUE(HasValue(graph.set_outputs(*results)));
  const Layout rows = Layout::row_sharded(2);
  const LoweringConfig config = LoweringConfig(2).with_input(x, {f16, rows}).with_input(w, {f16, rows});
  const auto lowered = lower(graph, config, toy);
  ASSERT_TRUE(HasValue(lowered));
  const MidRepeat& repeat = *lowered->operations.back().kind.get_if<MidRepeat>();
  // A count of 0 keeps the sequence slot but no entries from it.
  EXPECT_EQ(repeat.iterated_inputs, std::vector<std::vector<MidValueId>>{{}});
  EXPECT_TRUE(HasValue(verify(*lowered)));
  const auto program = low::lower_to_tiles(*lowered, {2});
  ASSERT_TRUE(HasValue(program));
  EXPECT_TRUE(HasValue(low::verify(*program)));
  // No iteration runs: the result is x as it came in.
  const std::vector<sim::Tensor> inputs{{{4, 4}, std::vector<float>(16, 0.25F)},
                                        {{4, 4}, std::vector<float>(16, 1.0F)}};
  const auto simulated = sim::simulate(*program, inputs);
  ASSERT_TRUE(HasValue(simulated));
  EXPECT_EQ(simulated->front().data, inputs[0].data);
}

TEST(LoweringError, PrintsTheHandBuiltInputCases) {
  EXPECT_EQ(support::to_text(LoweringError(LoweringError::UnknownMidValue{MidValueId{7}})),
            "UnknownMidValue(%7)");
  // Both error kinds print their kind with the id in its usual prefix: % for mid values and op for
  // operations.
  EXPECT_EQ(support::to_text(LoweringError(LoweringError::NestingTooDeep{OperationId{257}})),
            "NestingTooDeep(op257)");
}

}  // namespace
}  // namespace vorn::codegen::mid
