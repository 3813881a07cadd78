// Mid-level graphs only a caller building them by hand can make: repeat counts whose sums
// wrap around, many values on another tile count, repeats nested deeper than the limit; and
// sequences longer than a repeat's count, which now compile end to end.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mid_graph_builders.hpp"
#include "src/low/check_helpers.hpp"
#include "support/expected_matchers.hpp"
#include "support/text_count.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low {
namespace {

using vorn::testing::FailsWith;
using vorn::testing::HasValue;
using namespace low::builders;

constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

TEST(HandBuiltRepeats, CountSumsThatWrapAroundAreInvalid) {
  // Values 0 to 9 on two tiles; every case's lists are as short as its wrapped sums ask.
  struct Case {
    const char* name;
    std::size_t carried, invariants;
    std::vector<std::vector<mid::MidValueId>> iterated;
    std::vector<mid::MidValueId> inputs, results, arguments, yields;
  };
  const Case cases[] = {
      {"carried plus invariants wraps to 0", 1, most, {}, {}, ids({8}), {}, ids({7})},
      {"carried plus invariants wraps to 1",
       2,
       most,
       {},
       ids({0}),
       ids({8, 9}),
       ids({4}),
       ids({7, 7})},
      {"inputs plus iterated wraps to 0", 0, most, {ids({2})}, {}, {}, {}, {}},
      {"every count at the maximum", most, most, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mid::MidRepeat body{1, c.carried, c.invariants, c.iterated,
                              mid::MidRegion{c.arguments, {}, c.yields, 0}};
    const mid::MidGraph graph =
        graph_of(sharded_values(10, 2), {repeat(c.inputs, c.results, body)});
    EXPECT_TRUE(FailsWith(lower_to_tiles(graph, {2}), LowLoweringError::InvalidRepeat{}));
  }
}

TEST(ManyValues, EveryTileCountIsCheckedBeforeAnyShardIsReserved) {
  // Reserving values x tiles shards up front would ask for tens of gigabytes here.
  constexpr std::uint16_t tiles = std::numeric_limits<std::uint16_t>::max();
  using E = LowLoweringError;
  mid::MidGraph all_on_one = graph_of(sharded_values(4'000, 1), {});
  mid::MidGraph last_on_one = graph_of({}, {});
  for (std::uint32_t id = 0; id < 4'000; ++id) {
    last_on_one.values.push_back(sharded_value(id, id + 1 < 4'000 ? tiles : 1));
  }
  mid::MidGraph layout_before_mismatch = graph_of(sharded_values(4'000, 1), {});
  layout_before_mismatch.values[0] = sharded_value(0, tiles);
  layout_before_mismatch.values[0].tensor_type.shape = {3};
  struct Case {
    const char* name;
    const mid::MidGraph& graph;
    LowLoweringError error;
  };
  const Case cases[] = {
      {"every value on one tile", all_on_one, E::TileCountMismatch{mid::MidValueId{0}, 1, tiles}},
      {"only the last value on one tile", last_on_one,
       E::TileCountMismatch{mid::MidValueId{3'999}, 1, tiles}},
      {"a layout error of an earlier value first", layout_before_mismatch,
       mid::LayoutError(mid::LayoutError::AxisOutOfRange{mid::TensorAxis::FromEnd{2}, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FailsWith(lower_to_tiles(c.graph, {tiles}), c.error));
  }
}

// A repeat without inputs or results whose bodies nest `levels` repeats, itself included.
mid::MidOperation nested_repeats(std::size_t levels) {
  mid::MidOperation operation = repeat({}, {}, mid::MidRepeat{1, 0, 0, {}, {{}, {}, {}, 0}});
  for (std::size_t level = 1; level < levels; ++level) {
    mid::MidRegion body{{}, {}, {}, 0};
    body.operations.push_back(std::move(operation));
    operation = repeat({}, {}, mid::MidRepeat{1, 0, 0, {}, std::move(body)});
  }
  return operation;
}

// The depth of the deepest repeat of `list`, following the first item of each body.
std::size_t deepest(const TileWorkList& list) {
  std::size_t depth = 0;
  for (const TileWorkList* current = &list; !current->work.empty();) {
    const RepeatRun* run = current->work.front().get_if<RepeatRun>();
    if (run == nullptr) break;
    ++depth;
    current = &run->body;
  }
  return depth;
}

TEST(RepeatNesting, TileLoweringRejectsRepeatsDeeperThanTheLimitBeforeRecursing) {
  constexpr std::size_t limit = graph::max_repeat_nesting;
  const auto graph_of_depth = [](std::size_t levels) {
    std::vector<mid::MidOperation> operations;
    operations.push_back(add(ids({0, 1}), ids({2})));
    operations.push_back(nested_repeats(levels));
    return graph_of(sharded_values(3, 2), std::move(operations));
  };
  for (const std::size_t levels : {limit + 1, std::size_t{10'000}}) {
    SCOPED_TRACE(levels);
    EXPECT_TRUE(
        FailsWith(lower_to_tiles(graph_of_depth(levels), {2}), LowLoweringError::NestingTooDeep{}));
  }
  // The nesting is checked before any value, so that nothing is reserved for a program that
  // cannot be lowered; within the limit, value errors are found as before.
  mid::MidGraph too_deep = graph_of_depth(10'000);
  too_deep.values[1].id = mid::MidValueId{7};
  EXPECT_TRUE(FailsWith(lower_to_tiles(too_deep, {2}), LowLoweringError::NestingTooDeep{}));
  mid::MidGraph misnumbered = graph_of_depth(limit);
  misnumbered.values[1].id = mid::MidValueId{7};
  EXPECT_TRUE(FailsWith(lower_to_tiles(misnumbered, {2}),
                        LowLoweringError::UnknownValue{mid::MidValueId{7}}));

  const auto program = lower_to_tiles(graph_of_depth(limit), {2});
  ASSERT_TRUE(HasValue(program));
  for (const TileWorkList& list : program->tiles) {
    ASSERT_EQ(list.work.size(), 3U) << "exchange, kernel, repeat";
    TileWorkList rest{list.tile, {list.work[2]}};
    EXPECT_EQ(deepest(rest), limit);
  }
  EXPECT_EQ(support::to_text(*program).find("elided"), std::string::npos);
}

TEST(RepeatNesting, PrintingElidesBodiesDeeperThanTheLimit) {
  // A hand-built work list of 10,000 nested repeats.
  TileWorkList list{0, {}};
  for (std::size_t level = 0; level < 10'000; ++level) {
    TileWorkList outer{0, {}};
    outer.work.emplace_back(RepeatRun{1, {}, {}, {}, std::move(list)});
    list = std::move(outer);
  }
  const std::string marker = "body <elided: nested deeper than 256>";
  const RepeatRun& run = *list.work[0].get_if<RepeatRun>();
  for (const std::string& text :
       {support::to_text(list), support::to_text(list.work[0]), support::to_text(run)}) {
    // Every repeat within the limit, and the first beyond it with its body elided.
    EXPECT_EQ(testing::occurrences(text, "repeat x1"), graph::max_repeat_nesting + 1);
    EXPECT_EQ(testing::occurrences(text, marker), 1U);
  }
}

TEST(LongSequences, ARepeatReadingPartOfItsSequenceCompiles) {
  // Five parameters iterated twice: the graph builder accepts it, and so do both lowerings.
  constexpr std::uint16_t tiles = 2;
  graph::ComputeGraph graph;
  const graph::ValueId carried = *graph.host_input("carried", {8, 16});
  std::vector<graph::ValueId> parameters;
  for (int i = 0; i < 5; ++i) {
    parameters.push_back(*graph.parameter("parameter." + std::to_string(i), {8, 16}));
  }
  const graph::ValueSequenceId sequence = *graph.value_sequence("parameters", parameters);
  const auto results = graph.repeat(
      2, {carried}, {}, {sequence},
      [](graph::RegionBuilder& body, const graph::RepeatArguments& arguments)
          -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
        VORN_TRY(const graph::ValueId sum, body.add(arguments.carried[0], arguments.iterated[0]));
        return std::vector<graph::ValueId>{sum};
      });
  ASSERT_TRUE(HasValue(results));
  ASSERT_TRUE(HasValue(graph.set_outputs(*results)));
  mid::LoweringConfig config(tiles);
  for (const graph::GraphInput& input : graph.inputs()) {
    config.inputs.insert_or_assign(input.value, tests::format(tiles));
  }
  const auto mid_graph = mid::lower(graph, config, mid::ToyCostModel{});
  ASSERT_TRUE(HasValue(mid_graph));
  const auto program = lower_to_tiles(*mid_graph, {tiles});
  ASSERT_TRUE(HasValue(program));
  for (const TileWorkList& list : program->tiles) {
    const RepeatRun& run = *list.work.back().get_if<RepeatRun>();
    ASSERT_EQ(run.iterated.size(), 1U);
    EXPECT_EQ(run.iterated[0].inputs.size(), 2U);
  }
}

TEST(LowLoweringError, PrintsNestingTooDeep) {
  EXPECT_EQ(support::to_text(LowLoweringError(LowLoweringError::NestingTooDeep{})),
            "NestingTooDeep");
}

}  // namespace
}  // namespace vorn::codegen::low
