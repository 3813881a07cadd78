// Errors of the evaluators: wrong inputs, nesting beyond the limit, and programs that cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_matchers.hpp"
#include "tests/sim/hand_graphs.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim {
namespace {

using graph::TensorShape;
using hand::tensor;
using vorn::testing::FailsWith;
using vorn::testing::HasValue;

// GELU of x [2, 3] through all three stages, over two tiles.
struct Stages {
  graph::ComputeGraph graph;
  mid::MidGraph middle;
  low::LowProgram program;
};

// The graph's builder results are dereferenced, and the checks use EXPECT because the function
// returns a value. The graph's one input x is F32 row-sharded over two tiles, and tile lowering is
// given {2}.
Stages gelu_stages() {
  Stages stages{};
  const graph::ValueId x = *stages.graph.host_input("x", {2, 3});
  EXPECT_TRUE(HasValue(stages.graph.set_outputs({*stages.graph.gelu(x)})));
  const mid::LoweringConfig config =
      mid::LoweringConfig(2).with_input(x, {mid::Precision::F32{}, mid::Layout::row_sharded(2)});
  stages.middle = *mid::lower(stages.graph, config, mid::ToyCostModel());
  stages.program = *low::lower_to_tiles(stages.middle, {2});
  return stages;
}

// Every case must produce the same error from the graph evaluator, the mid-level evaluator and the
// tile simulator.
TEST(SimErrors, InputsOfTheWrongCountShapeOrSize) {
  const Stages stages = gelu_stages();
  const Tensor good = tensor({2, 3}, {1, 2, 3, 4, 5, 6});
  struct Case {
    std::string name;
    std::vector<Tensor> inputs;
    SimError expected;
  };
  // InputCount holds expected then actual counts. InputShape and InputData name the input index
  // first. The shape case reuses good's six elements, so only its shape is wrong.
  const Case cases[] = {
      {"no input", {}, SimError::InputCount{1, 0}},
      {"one too many", {good, good}, SimError::InputCount{1, 2}},
      {"another shape", {tensor({3, 2}, good.data)},
       SimError::InputShape{0, TensorShape{2, 3}, TensorShape{3, 2}}},
      {"too few elements", {tensor({2, 3}, {1, 2, 3, 4, 5})}, SimError::InputData{0, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FailsWith(evaluate(stages.graph, c.inputs), c.expected));
    EXPECT_TRUE(FailsWith(evaluate(stages.middle, c.inputs), c.expected));
    EXPECT_TRUE(FailsWith(simulate(stages.program, c.inputs), c.expected));
  }
  // The unaltered input succeeds, so the failures above come from the inputs alone.
  EXPECT_TRUE(HasValue(evaluate(stages.graph, std::vector{good})));
}

TEST(SimErrors, ValuesTooLargeToHoldAreRefusedBeforeAnythingRuns) {
  // 2^32 - 1 cubed elements overflow 64 bits; the product would stop the process.
  const TensorShape huge{4294967295, 4294967295, 4294967295};
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", huge);
  ASSERT_TRUE(HasValue(graph.set_outputs({x})));
  // The given input's shape [1] is also wrong, yet TooLarge is reported. The size check therefore
  // comes before the input checks.
  EXPECT_TRUE(FailsWith(evaluate(graph, std::vector{tensor({1}, {0})}), SimError::TooLarge{huge}));

  Stages stages = gelu_stages();
  const std::vector<Tensor> inputs = {tensor({2, 3}, {1, 2, 3, 4, 5, 6})};
  // Enlarging one value of the lowered stages shows the mid-level evaluator and the simulator make
  // the same check.
  stages.middle.values[1].tensor_type.shape = huge;
  EXPECT_TRUE(FailsWith(evaluate(stages.middle, inputs), SimError::TooLarge{huge}));
  stages.program.shards[3].tensor_type.shape = huge;
  EXPECT_TRUE(FailsWith(simulate(stages.program, inputs), SimError::TooLarge{huge}));

  // A shard whose padded box fits in 64 bits but not in memory: 2^62 elements.
  stages = gelu_stages();
  // Sets the physical end of each of the shard's extents to 2^31, so two extents make 2^62
  // elements. The error carries that padded box, not the shard's tensor shape.
  for (low::ShardExtent& extent : stages.program.shards[2].extents) extent.physical_end = 1U << 31;
  EXPECT_TRUE(FailsWith(simulate(stages.program, inputs),
                        SimError::TooLarge{TensorShape{1U << 31, 1U << 31}}));
}

// `depth` repeats of one iteration, each the only operation of the enclosing body, around
// the value x [1, 1]; the builder's error when it refuses the outermost repeat.
std::expected<graph::ComputeGraph, graph::GraphError> nested_graph(std::size_t depth) {
  // Builds from the inside out. The innermost body has no operations and yields its argument. Each
  // pass wraps the current body in a count-1 repeat with one carried input, and the builder then
  // adds the outermost repeat, so depth repeats in all. Hand-made ids start at 1000 to stay clear
  // of x's number 0. For depth 3, the innermost argument is 1000, the next level is 1001 to 1003,
  // and the level above is 1004 to 1006.
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {1, 1});
  const TensorShape shape{1, 1};
  std::uint32_t next = 1000;
  const graph::ValueId innermost{next++};
  graph::Region body{{innermost}, {}, {innermost}, {{innermost, shape}}};
  for (std::size_t level = depth; level > 1; --level) {
    const graph::ValueId argument{next++}, result{next++};
    graph::Operation repeat{graph::OperationId{next++}, {argument}, {result},
                            graph::Repeat{1, 1, 0, {}, std::move(body)}};
    body = graph::Region{{argument}, {std::move(repeat)}, {result}, {{argument, shape}, {result, shape}}};
  }
  const auto results = graph.operation(graph::Repeat{1, 1, 0, {}, std::move(body)}, {x}, {shape});
  if (!results) return std::unexpected(results.error());
  EXPECT_TRUE(HasValue(graph.set_outputs(*results)));
  return graph;
}

// The same as a mid-level graph: value 0 is x, level d has argument 2d - 1 and result 2d.
mid::MidGraph nested_mid_graph(std::uint32_t depth) {
  // For depth 2, values 0 to 4 exist. The innermost body has argument 3. The level-2 repeat reads
  // 1 and writes 4. The outer repeat reads 0 and writes 2.
  std::vector<mid::MidValue> values;
  for (std::uint32_t id = 0; id <= 2 * depth; ++id) values.push_back(hand::value(id, {1, 1}));
  mid::MidRegion body{hand::ids({2 * depth - 1}), {}, hand::ids({2 * depth - 1}), 0};
  for (std::uint32_t level = depth; level > 1; --level) {
    mid::MidOperation repeat = hand::operation(mid::MidRepeat{1, 1, 0, {}, std::move(body)},
                                               hand::ids({2 * level - 3}), hand::ids({2 * level}));
    body = mid::MidRegion{hand::ids({2 * level - 3}), {std::move(repeat)}, hand::ids({2 * level}), 0};
  }
  return hand::graph_of(
      {0}, std::move(values),
      {hand::operation(mid::MidRepeat{1, 1, 0, {}, std::move(body)}, hand::ids({0}), hand::ids({2}))},
      {2});
}

// Tests exactly at the limit and one past it. Every repeat runs once and passes its argument
// through, so at the limit all three evaluators return the input value 5.
TEST(SimErrors, RepeatsNestedBeyondTheLimit) {
  const std::vector<Tensor> inputs = {tensor({1, 1}, {5})};
  // The error carries the limit, not the depth that exceeded it.
  const SimError too_deep = SimError::NestingTooDeep{graph::max_repeat_nesting};
  for (const std::size_t depth : {graph::max_repeat_nesting, graph::max_repeat_nesting + 1}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    const bool deep = depth > graph::max_repeat_nesting;
    const auto built = nested_graph(depth);
    const mid::MidGraph middle = nested_mid_graph(static_cast<std::uint32_t>(depth));
    const auto from_mid = evaluate(middle, inputs);
    const auto program = low::lower_to_tiles(middle, {1});
    if (deep) {
      // The builder refuses a graph this deep, so only hand-made mid-level graphs reach it.
      EXPECT_TRUE(FailsWith(built, graph::GraphError{graph::GraphError::NestingTooDeep{}}));
      EXPECT_TRUE(FailsWith(from_mid, too_deep));
      // Tile lowering refuses the same depth, so no deeper program reaches the simulator.
      EXPECT_FALSE(HasValue(program));
    } else {
      ASSERT_TRUE(HasValue(built));
      ASSERT_TRUE(HasValue(program));
      const auto from_graph = evaluate(*built, inputs);
      const auto simulated = simulate(*program, inputs);
      for (const auto* result : {&from_graph, &from_mid, &simulated}) {
        ASSERT_TRUE(HasValue(*result));
        // Each evaluator returns one output, whose data must be the single input value.
        EXPECT_EQ((*result)->front().data, std::vector<float>{5});
      }
    }
  }
}

// Graphs are built with operation(), which takes explicit result shapes, so each case is accepted
// by the builder. It is refused only when evaluated, with a Malformed message naming op0.
TEST(SimErrors, GraphsWhoseOperationsCannotRun) {
  struct Case {
    std::string name;
    std::function<std::vector<graph::ValueId>(graph::ComputeGraph&, graph::ValueId)> build;
    std::string message;
  };
  // Dereferences the builder's result unchecked, so every case depends on the builder accepting
  // its operation.
  const auto op = [](graph::ComputeGraph& g, graph::OperationKind kind,
                     std::vector<graph::ValueId> inputs, std::vector<TensorShape> shapes) {
    return *g.operation(kind, inputs, shapes);
  };
  const Case cases[] = {
      {"a result shape the operands do not give",
       [&](graph::ComputeGraph& g, graph::ValueId x) {
         return op(g, graph::OperationKind::Gelu{}, {x}, {{3, 3}});
       },
       "op0: Gelu of [2, 3] gives [2, 3], not the result's [3, 3]"},
      {"too few operands",
       [&](graph::ComputeGraph& g, graph::ValueId x) {
         return op(g, graph::OperationKind::Add{}, {x}, {{2, 3}});
       },
       "op0: Add takes 2 operands, not 1"},
      {"operands that do not fit the kind",
       [&](graph::ComputeGraph& g, graph::ValueId x) {
         return op(g, graph::OperationKind::Gemm{}, {x, x}, {{2, 3}});
       },
       "op0: Gemm of [2, 3], [2, 3]: InvalidShape(\"GEMM inner dimensions do not match\")"},
      {"two results",
       [&](graph::ComputeGraph& g, graph::ValueId x) {
         return op(g, graph::OperationKind::Gelu{}, {x}, {{2, 3}, {2, 3}});
       },
       "op0: Gelu has 2 results, not 1"},
      {"a repeat over a sequence shorter than its count",
       [&](graph::ComputeGraph& g, graph::ValueId x) {
         const graph::ValueSequenceId none = *g.value_sequence("none", {});
         // The body's two arguments are the carried a and the iterated b, and it yields a. A count
         // of 1 needs one value from each iterated sequence, and "none" holds zero.
         const graph::ValueId a{50}, b{51};
         graph::Region body{{a, b}, {}, {a}, {{a, {2, 3}}, {b, {2, 3}}}};
         return op(g, graph::Repeat{1, 1, 0, {none}, body}, {x}, {{2, 3}});
       },
       "op0: seq0 holds fewer than 1 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graph::ComputeGraph graph;
    const graph::ValueId x = *graph.host_input("x", {2, 3});
    ASSERT_TRUE(HasValue(graph.set_outputs(c.build(graph, x))));
    EXPECT_TRUE(FailsWith(evaluate(graph, std::vector{tensor({2, 3}, {1, 2, 3, 4, 5, 6})}),
                          SimError::Malformed{c.message}));
  }
}

TEST(SimErrors, MidLevelGraphsThatCannotRun) {
  const std::vector<mid::MidValue> values = {hand::value(0, {1, 2}), hand::value(1, {1, 2}),
                                             hand::value(2, {1, 2})};
  // Values 0 to 2 are all [1, 2]. Listing add before gelu makes add read value 1 before gelu
  // defines it.
  const mid::MidOperation add = hand::kernel(mid::MidKernel::Add{}, hand::ids({0, 1}), 2);
  const mid::MidOperation gelu = hand::kernel(mid::MidKernel::Gelu{}, hand::ids({0}), 1);
  struct Case {
    std::string name;
    mid::MidGraph graph;
    std::string message;
  };
  const Case cases[] = {
      {"a value read before it is defined", hand::graph_of({0}, values, {add, gelu}, {2}),
       "value %1 is read before it is defined"},
      {"an output that does not exist", hand::graph_of({0}, values, {gelu}, {7}),
       "value %7 does not exist"},
      {"a repeat whose yields do not match its carried values",
       hand::graph_of({0}, values,
                      {hand::operation(mid::MidRepeat{1, 1, 0, {}, {hand::ids({1}), {}, {}, 0}},
                                       hand::ids({0}), hand::ids({2}))},
                      {2}),
       "the repeat from op0: its inputs, results, arguments and yields do not fit its counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FailsWith(evaluate(c.graph, std::vector{tensor({1, 2}, {1, 2})}),
                          SimError::Malformed{c.message}));
  }
}

TEST(SimErrors, TilePrograms) {
  // x [4, 8] times y [8, 32] over two tiles: every list is Exchange(x0), then the run.
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {4, 8});
  const graph::ValueId y = *graph.host_input("y", {8, 32});
  ASSERT_TRUE(HasValue(graph.set_outputs({*graph.gemm(x, y)})));
  const mid::LoweringConfig config =
      mid::LoweringConfig(2)
          .with_input(x, {mid::Precision::F16{}, mid::Layout::amp_left(16, 2)})
          .with_input(y, {mid::Precision::F16{}, mid::Layout::amp_right(16, 2)});
  const auto program = low::lower_to_tiles(*mid::lower(graph, config, mid::ToyCostModel()), {2});
  ASSERT_TRUE(HasValue(program));
  const std::vector<Tensor> inputs = {tensor({4, 8}, std::vector<float>(32, 1.0F)),
                                      tensor({8, 32}, std::vector<float>(256, 1.0F))};
  // The unaltered program runs, so each failure below comes from its mutation.
  ASSERT_TRUE(HasValue(simulate(*program, inputs)));
  // Work item 1 of a tile is its kernel run, after the exchange. The get_if result is dereferenced
  // on the assumption that the item is a kernel.
  const auto run_of = [](low::LowProgram& p, std::size_t tile) -> low::KernelRun& {
    return *p.tiles[tile].work[1].get_if<low::TileWork::Kernel>();
  };
  struct Case {
    std::string name;
    std::function<void(low::LowProgram&)> mutate;
    std::string message;
  };
  // Swapping the runs of tiles 0 and 1 leaves tile 0 with the run writing tile 1's shard s5.
  // Replacing the kernel with Add gives operands [4, 8] and [8, 32] that cannot broadcast.
  // Removing an extent leaves fewer extents than the shard has dimensions.
  const Case cases[] = {
      {"a shard that does not exist", [&](low::LowProgram& p) { run_of(p, 0).output = {99}; },
       "tile 0: the run writing s99: shard s99 does not exist"},
      {"an exchange phase that does not exist",
       [](low::LowProgram& p) {
         for (low::TileWorkList& list : p.tiles) list.work[0] = low::TileWork::Exchange{{5}};
       },
       "exchange phase x5 does not exist"},
      {"work lists of different lengths", [](low::LowProgram& p) { p.tiles[1].work.pop_back(); },
       "tile 1 has 1 work items where tile 0 has 2"},
      {"work items of different kinds at one position",
       [](low::LowProgram& p) { std::swap(p.tiles[1].work[0], p.tiles[1].work[1]); },
       "work item 0 of tile 1 is of another kind than on tile 0"},
      {"a run writing a shard of another tile",
       [&](low::LowProgram& p) { std::swap(run_of(p, 0), run_of(p, 1)); },
       "tile 0: the run writing s5: the shard lies on tile 1"},
      {"operands that do not fit the kernel",
       [&](low::LowProgram& p) { run_of(p, 0).kernel = low::LowKernel::Kernel{mid::MidKernel::Add{}}; },
       "tile 0: the run writing s4: Add of [4, 8], [8, 32]: InvalidShape(\"dimensions 4 and 8 "
       "cannot be broadcast\")"},
      {"fewer work lists than tiles", [](low::LowProgram& p) { p.tiles.pop_back(); },
       "the program has 1 work lists for 2 tiles"},
      {"extents that do not fit the shard's shape",
       [](low::LowProgram& p) { p.shards[0].extents.pop_back(); },
       "shard s0 has extents that do not fit its shape [4, 8]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case mutates its own copy, so the cases do not affect one another.
    low::LowProgram mutated = *program;
    c.mutate(mutated);
    EXPECT_TRUE(FailsWith(simulate(mutated, inputs), SimError::Malformed{c.message}));
  }
}

TEST(SimErrors, Renderings) {
  EXPECT_EQ(to_string(SimError::InputCount{2, 1}), "InputCount { expected: 2, actual: 1 }");
  EXPECT_EQ(to_string(SimError::InputShape{1, TensorShape{2}, TensorShape{3}}),
            "InputShape { input: 1, expected: [2], actual: [3] }");
  EXPECT_EQ(to_string(SimError::InputData{0, 6, 5}), "InputData { input: 0, expected: 6, actual: 5 }");
  EXPECT_EQ(to_string(SimError::NestingTooDeep{256}), "NestingTooDeep { limit: 256 }");
  EXPECT_EQ(to_string(SimError::TooLarge{TensorShape{2, 3}}), "TooLarge { shape: [2, 3] }");
  // Malformed renders its message as a quoted string with its inner quotes and backslashes
  // escaped.
  EXPECT_EQ(to_string(SimError::Malformed{"shard \"s9\""}), "Malformed(\"shard \\\"s9\\\"\")");
  // A tensor renders as its shape followed by its elements in braces.
  EXPECT_EQ(support::to_text(tensor({2}, {1.5F, -2})), "[2] {1.5, -2}");
}

}  // namespace
}  // namespace vorn::codegen::sim
