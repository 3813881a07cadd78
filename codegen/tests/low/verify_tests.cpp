// low::verify: accepts what tile lowering produces, rejects single faults with their message,
// and stops at the nesting limit.
#include "vorn/codegen/low/verify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mid_graph_builders.hpp"
#include "support/expected_matchers.hpp"
#include "support/lowering_samples.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::codegen::low {
namespace {

using vorn::testing::HasValue;
using namespace low::builders;

// Each sample is first lowered to the mid level with the toy cost model, then placed onto as many
// tiles as the loop counts. The verifier must accept every result, from one tile up to eight.
TEST(LowVerify, AcceptsEverySampleLoweredOverOneToEightTiles) {
  for (std::uint16_t tiles = 1; tiles <= 8; ++tiles) {
    for (const vorn::testing::LoweringSample& sample : vorn::testing::lowering_samples(tiles)) {
      SCOPED_TRACE(sample.name + " over " + std::to_string(tiles) + " tiles");
      const auto lowered = mid::lower(sample.graph, sample.config, mid::ToyCostModel{});
      ASSERT_TRUE(HasValue(lowered));
      const auto program = lower_to_tiles(*lowered, {tiles});
      ASSERT_TRUE(HasValue(program));
      EXPECT_TRUE(HasValue(verify(*program))) << *program;
    }
  }
}

// Values over two tiles: 0 carried input, 1 invariant input, 2 and 3 the sequence, 4 to 6 the
// body's arguments (carried, invariant, iterated), 7 the yield = 4 + 6, 8 the result, 9 and
// 10 free for the operations around the repeat.
mid::MidRepeat two_iterations() {
  // The count of 2 matches the one sequence of two entries, values 2 and 3, so each iteration
  // reads one entry as argument 6. The body adds the carried argument 4 to it and yields 7.
  return mid::MidRepeat{
      2,
      1,
      1,
      {ids({2, 3})},
      mid::MidRegion{ids({4, 5, 6}), {add(ids({4, 6}), ids({7}), 1)}, ids({7}), 0}};
}

// The repeat takes values 0 and 1 as inputs and defines 8. Operations in `before` go ahead of it
// and those in `after` follow it. All of them use the 11 values over two tiles that the comment
// above numbers.
mid::MidGraph graph_around(mid::MidRepeat body, std::vector<mid::MidOperation> before = {},
                           std::vector<mid::MidOperation> after = {}) {
  std::vector<mid::MidOperation> operations = std::move(before);
  operations.push_back(repeat(ids({0, 1}), ids({8}), std::move(body)));
  // `after` is taken by value, so its operations can be moved out.
  for (mid::MidOperation& operation : after) operations.push_back(std::move(operation));
  return graph_of(sharded_values(11, 2), std::move(operations));
}

// Two inputs and their sum over four tiles: canonical shards 0 to 11 (value v on tile t is
// 4v + t), copies 12 to 35 made for tile 0 first, one phase of 8 transfers, and every list
// `Exchange(x0)` then the kernel run.
mid::MidGraph four_tile_add() {
  // Graph_of with sharded_values(3, 4) gives three values, each sharded over four tiles, so value
  // v has canonical shards 4v to 4v + 3.
  mid::MidGraph graph = graph_of(sharded_values(3, 4), {add(ids({0, 1}), ids({2}))});
  // Value 0 comes in as a host input and value 1 as a parameter, so the tile lowering sees both
  // kinds of graph input.
  graph.inputs = {mid::MidInput{"left", graph::GraphInputKind::Host, mid::MidValueId{0}},
                  mid::MidInput{"right", graph::GraphInputKind::Parameter, mid::MidValueId{1}}};
  graph.outputs = ids({2});
  return graph;
}

TEST(LowVerify, AcceptsTheHandMadeGraphsOfTheTileLoweringTests) {
  // The second addition reads the same two inputs in the other order. Its runs therefore read the
  // copies that the first addition's exchange already makes.
  mid::MidGraph second_reader = four_tile_add();
  second_reader.values.push_back(sharded_value(3, 4));
  second_reader.operations.push_back(add(ids({1, 0}), ids({3})));
  mid::MidRepeat reads_outer = two_iterations();
  // The body reads outer value 1 directly, not its own argument 5, so a value defined outside the
  // repeat is read inside it.
  reads_outer.body.operations = {add(ids({4, 1}), ids({7}), 1)};
  mid::MidRepeat nested = two_iterations();
  // The inner repeat is appended after the addition, so it carries the body's sum 7. Its own body
  // doubles its argument 9 into 10.
  nested.body.operations.push_back(repeat(
      ids({7}), ids({7}),
      mid::MidRepeat{
          0, 1, 0, {}, mid::MidRegion{ids({9}), {add(ids({9, 9}), ids({10}), 2)}, ids({10}), 0}}));
  // With count 0, the sequence and the iterated argument 6 are dropped together. The body then
  // adds the carried and invariant arguments, so every value it reads is still an argument.
  mid::MidRepeat count_zero = two_iterations();
  count_zero.count = 0;
  count_zero.iterated_inputs.clear();
  count_zero.body.arguments = ids({4, 5});
  count_zero.body.operations = {add(ids({4, 5}), ids({7}), 1)};
  // `tiles` is the tile count passed to lower_to_tiles, independent of how the values were sharded
  // when the graph was built.
  struct Case {
    std::string name;
    mid::MidGraph graph;
    std::uint16_t tiles;
  };
  // Tile counts run from 1 to 4, and the cases include a graph with no values or operations at
  // all.
  const Case cases[] = {
      {"an addition over four tiles", four_tile_add(), 4},
      {"a second reader of the copies", second_reader, 4},
      {"a value read twice", graph_of(sharded_values(2, 2), {add(ids({0, 0}), ids({1}))}), 2},
      {"one tile",
       graph_of(sharded_values(4, 1), {add(ids({0, 1}), ids({2})), add(ids({2, 0}), ids({3}))}), 1},
      {"no values", graph_of({}, {}), 3},
      {"a repeat", graph_around(two_iterations()), 2},
      {"copies on both sides of a repeat",
       graph_around(reads_outer, {add(ids({1, 1}), ids({9}))}, {add(ids({1, 8}), ids({10}))}), 2},
      {"nested repeats", graph_around(nested), 2},
      {"a repeat of no iterations", graph_around(count_zero), 2},
  };
  // These graphs go straight to tile lowering without mid::lower, so the verifier sees each one
  // exactly as it was built.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = lower_to_tiles(c.graph, {c.tiles});
    ASSERT_TRUE(HasValue(program));
    EXPECT_TRUE(HasValue(verify(*program))) << *program;
  }
}

// `.value()` throws if tile lowering fails, so the helpers built on this one only return programs
// that the lowering accepted.
LowProgram lowered(const mid::MidGraph& graph, std::uint16_t tiles) {
  return lower_to_tiles(graph, {tiles}).value();
}

LowProgram four_tile_add_program() {
  return lowered(four_tile_add(), 4);
}

// The repeat over two tiles: values 0 to 10 have shards 2v and 2v + 1; the body's phase x0
// copies the arguments 4 and 6 (shards 22 to 25), and each list is the one repeat.
LowProgram repeat_program() {
  return lowered(graph_around(two_iterations()), 2);
}

// The padded product sample over two tiles: x (%0) is cast (%2) and rearranged (%3), w (%1)
// rearranged (%4); every run follows a phase of its own, so the product (%5) is item 7 of
// every list; the outputs are %7 and %5.
LowProgram product_program() {
  // The sample is built for two tiles and lowered to the mid level first, because padded_product
  // yields a graph, not a mid graph.
  const vorn::testing::LoweringSample sample = vorn::testing::samples::padded_product(2);
  return lowered(mid::lower(sample.graph, sample.config, mid::ToyCostModel{}).value(), 2);
}

// `at` checks the index; the caller must pick an item that holds a kernel run, because the result
// of get_if is dereferenced without a check.
KernelRun& run_at(TileWorkList& list, std::size_t item) {
  return *list.work.at(item).get_if<TileWork::Kernel>();
}
// Same rule as run_at: the item must hold a repeat run.
RepeatRun& repeat_at(TileWorkList& list, std::size_t item) {
  return *list.work.at(item).get_if<TileWork::Repeat>();
}

// Each case takes a valid program, applies one mutation, and expects the exact text of the first
// fault the verifier reports.
TEST(LowVerify, RejectsSingleFaultsWithTheirMessage) {
  struct Case {
    std::string name;
    std::function<LowProgram()> base;
    std::function<void(LowProgram&)> mutate;
    std::string message;
  };
  // The shard numbers follow the helpers' comments. For example, s5 = 4·1 + 1 is the canonical
  // shard of %1 on tile 1. In the addition, tile 0's copies of s1, s2, s3, s5, s6 and s7 are s12
  // to s17, and tile 1's copies start at s18 with s0.
  const Case cases[] = {
      {"a canonical shard moved to another tile", four_tile_add_program,
       [](LowProgram& p) { p.shards[5].tile = 2; },
       "shard s5: lies on tile 2, its position is the canonical shard of %1 on tile 1"},
      {"a copy moved to its source's tile", four_tile_add_program,
       [](LowProgram& p) { p.shards[12].tile = 1; },
       "shard s12: lies on tile 1 like its source s1"},
      {"a shard whose id is not its position", four_tile_add_program,
       [](LowProgram& p) { p.shards[3].id = LowShardId{4}; }, "shard s3: has id s4"},
      {"a value short of its last canonical shard", four_tile_add_program,
       [](LowProgram& p) {
         // Shard 11 = 4·2 + 3 is %2 on tile 3. Turning it into a copy leaves %2 with canonical
         // shards s8 to s10 only, so the count is reported at s10.
         p.shards[11].definition = ShardDefinition::ExchangeCopy{LowShardId{0}};
       },
       "shard s10: is the last of 3 canonical shards of %2 for 4 tiles"},
      {"a canonical shard of a wrong extent", four_tile_add_program,
       [](LowProgram& p) { p.shards[4].extents[0].logical_end = 3; },
       "shard s4: has extents [axis 0: 0..3 padded to 4, axis 1: 0..8], the layout gives "
       "[axis 0: 0..4, axis 1: 0..8]"},
      {"a copy of another extent than its source", four_tile_add_program,
       [](LowProgram& p) { p.shards[13].extents[1].start = 1; },
       "shard s13: has extents [axis 0: 8..12, axis 1: 1..8], its source s2 has "
       "[axis 0: 8..12, axis 1: 0..8]"},
      {"a dropped copy", four_tile_add_program,
       [](LowProgram& p) { p.exchange_phases[0].transfers[0].destinations.pop_back(); },
       "shard s30: copy of s0 is not a destination of any transfer"},
      {"an unsorted transfer", four_tile_add_program,
       [](LowProgram& p) {
         // Transfer sources must rise strictly: after the swap, s1 comes before s0, and the fault
         // is reported at transfer 1.
         std::swap(p.exchange_phases[0].transfers[0], p.exchange_phases[0].transfers[1]);
       },
       "phase x0: transfer 1 source s0 does not follow s1 in ascending order"},
      {"a transfer to a copy of another source", four_tile_add_program,
       [](LowProgram& p) {
         // s12 is tile 0's copy of s1, the first copy made. After the swap, transfer 0 from s0
         // would fill it.
         std::swap(p.exchange_phases[0].transfers[0].destinations[0],
                   p.exchange_phases[0].transfers[1].destinations[0]);
       },
       "phase x0: transfer 0 destination s12 is not a copy of s0"},
      {"a copy filled twice", four_tile_add_program,
       [](LowProgram& p) {
         // A second phase sends s0 again into s18, which is tile 1's copy of s0 and is already
         // filled by x0.
         p.exchange_phases.push_back({ExchangePhaseId{1}, {{LowShardId{0}, {LowShardId{18}}}}});
       },
       "phase x1: transfer 0 destination s18 is already filled in phase x0"},
      {"a dropped Exchange item on one tile", four_tile_add_program,
       [](LowProgram& p) { p.tiles[2].work.erase(p.tiles[2].work.begin()); },
       "tile 2 item 0: has a Kernel item, tile 0 has an Exchange item here"},
      {"an Exchange item moved after the run that reads its copies", four_tile_add_program,
       [](LowProgram& p) {
         // The swap happens on every tile, so the lists still agree with each other. Shard 0 of
         // input 0 is tile 0's own s0, which needs no phase, so the first fault is the copy s12.
         for (TileWorkList& list : p.tiles) std::swap(list.work[0], list.work[1]);
       },
       "tile 0 item 0: input 0 shard 1 s12 is filled in x0, which is not announced before here "
       "in its region"},
      {"a body's Exchange item moved out in front of its repeat", repeat_program,
       [](LowProgram& p) {
         // On every tile, the body's leading Exchange(x0) moves in front of the repeat. There, its
         // first source s8 = 2·4 holds the body argument %4, which does not exist yet.
         for (TileWorkList& list : p.tiles) {
           std::vector<TileWork>& body = repeat_at(list, 0).body.work;
           TileWork announcement = std::move(body.front());
           body.erase(body.begin());
           list.work.insert(list.work.begin(), std::move(announcement));
         }
       },
       "tile 0 item 0: announces x0, whose transfer 0 source s8 holds %4, which is not defined "
       "before here in its region"},
      {"a phase not announced before the run reading its copies", four_tile_add_program,
       [](LowProgram& p) {
         // Phase x0 stays in exchange_phases, but no list announces it, and the kernel run, now
         // item 0, still reads its copies.
         for (TileWorkList& list : p.tiles) list.work.erase(list.work.begin());
       },
       "tile 0 item 0: input 0 shard 1 s12 is filled in x0, which is not announced before here "
       "in its region"},
      {"a phase nobody announces or reads", four_tile_add_program,
       [](LowProgram& p) {
         // Removing the announcement and then the kernel run leaves a phase with no announcement
         // and no reader. The phase check itself then reports it.
         for (TileWorkList& list : p.tiles) list.work.erase(list.work.begin());
         for (TileWorkList& list : p.tiles) list.work.pop_back();
       },
       "phase x0: is not announced in any work list"},
      {"a phase announced twice", four_tile_add_program,
       [](LowProgram& p) {
         // A second Exchange(x0) after the kernel run becomes item 2 on each tile.
         for (TileWorkList& list : p.tiles)
           list.work.emplace_back(TileWork::Exchange{ExchangePhaseId{0}});
       },
       "tile 0 item 2: announces x0 a second time"},
      {"operands swapped on one tile", four_tile_add_program,
       [](LowProgram& p) {
         // Each tile's run must read the same values in the same order as tile 0's run, so
         // swapping operands on tile 1 alone is a mismatch between tiles.
         std::vector<KernelOperand>& inputs = run_at(p.tiles[1], 1).inputs;
         std::swap(inputs[0], inputs[1]);
       },
       "tile 1 item 1: input 0 reads %1, tile 0's run reads %0"},
      {"shards swapped inside an operand", four_tile_add_program,
       [](LowProgram& p) {
         // Each operand lists one shard per tile in tile order. Swapped, position 0 holds the copy
         // s12, whose contents come from tile 1.
         std::vector<LowShardId>& shards = run_at(p.tiles[0], 1).inputs[0].shards;
         std::swap(shards[0], shards[1]);
       },
       "tile 0 item 1: input 0 shard 0 s12 holds the contents of s1, which lies on tile 1, not "
       "on tile 0"},
      {"an operand read from another tile", four_tile_add_program,
       [](LowProgram& p) { run_at(p.tiles[0], 1).inputs[0].shards[1] = LowShardId{1}; },
       "tile 0 item 1: input 0 shard 1 s1 lies on tile 1"},
      {"an output on another tile", four_tile_add_program,
       [](LowProgram& p) { run_at(p.tiles[0], 1).output = LowShardId{9}; },
       "tile 0 item 1: output s9 lies on tile 1"},
      {"product operands swapped on every tile", product_program,
       [](LowProgram& p) {
         // The swap is the same on every tile, so the lists still agree. The fault is found
         // instead by checking each operand's format against the kernel's requirement.
         for (TileWorkList& list : p.tiles) {
           std::vector<KernelOperand>& inputs = run_at(list, 7).inputs;
           std::swap(inputs[0], inputs[1]);
         }
       },
       "tile 0 item 7: input 0 (%4) has format F16 Amp(Right) Vorn21Standard {tiles 2 replicas 1 "
       "[FromEnd(2) x1 block 16 Zero, FromEnd(1) x2 block 16 Zero]}, its requirement is F16 "
       "Amp(Left) Vorn21Standard {tiles 2 replicas 1 [FromEnd(2) x2 block 1 Reject, FromEnd(1) x1 "
       "block 16 Zero]}"},
      {"a cast that changes the layout", product_program,
       [](LowProgram& p) {
         // The cast's result %2 and its copies.
         for (LowShard& shard : p.shards) {
           // A copy counts as the shard whose contents it carries. Over two tiles, value v has
           // canonical shards 2v and 2v + 1, so held / 2 == 2 selects both shards of %2 and every
           // copy of them.
           const auto* copy = shard.definition.get_if<ShardDefinition::ExchangeCopy>();
           const std::uint32_t held = copy ? copy->source.index() : shard.id.index();
           if (held / 2 == 2) {
             shard.tensor_type.format.layout.memory_class = mid::MemoryClass::Vorn21Interleaved;
           }
         }
       },
       "tile 0 item 1: output (%2) has layout RowMajor Vorn21Interleaved {tiles 2 replicas 2 []}, "
       "input 0 (%0) has RowMajor Vorn21Standard {tiles 2 replicas 2 []}: a cast keeps the "
       "layout"},
      {"an output listing another value's shards", product_program,
       [](LowProgram& p) { p.outputs[0].shards[1] = LowShardId{2}; },
       "program: output 0 %7 lists [s14, s2], its canonical shards are [s14, s15]"},
      {"a repeat of another count on one tile", repeat_program,
       [](LowProgram& p) { repeat_at(p.tiles[1], 0).count = 3; },
       "tile 1 item 0: repeats 3 times, tile 0's repeat 2 times"},
      {"a sequence shorter than the count", repeat_program,
       [](LowProgram& p) { repeat_at(p.tiles[0], 0).iterated[0].inputs.pop_back(); },
       "tile 0 item 0: iterated 0 lists 1 inputs for 2 iterations"},
      {"a yield from another tile", repeat_program,
       [](LowProgram& p) { repeat_at(p.tiles[0], 0).carried[0].yielded = LowShardId{15}; },
       "tile 0 item 0: carried 0 yielded s15 lies on tile 1"},
      {"a dropped Exchange item in one body", repeat_program,
       [](LowProgram& p) {
         // Only tile 1's body loses its announcement. The item path 0.0 means item 0 inside the
         // repeat that is item 0 of the list.
         std::vector<TileWork>& body = repeat_at(p.tiles[1], 0).body.work;
         body.erase(body.begin());
       },
       "tile 1 item 0.0: has a Kernel item, tile 0 has an Exchange item here"},
  };
  // Verifying the base before mutating it ensures that each expected message comes from the
  // mutation, not from the lowering.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LowProgram program = c.base();
    ASSERT_TRUE(HasValue(verify(program)));
    c.mutate(program);
    const auto verdict = verify(program);
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(to_string(verdict.error()), c.message);
  }
}

// One tile and `depth` repeats nested in one another, each carrying the shard it receives;
// the innermost body yields its argument. Shard 0 is the input, 2k - 1 the argument and 2k
// the result of the repeat at depth k.
LowProgram nested_program(std::uint32_t depth) {
  // With row_sharded(1) there is one shard per value, and its extents are the only entry that
  // shard_extents gives back.
  const mid::TensorType type({4, 4}, mid::Precision::F16{}, mid::Layout::row_sharded(1));
  const std::vector<ShardExtent> extents = shard_extents(type).value()[0];
  LowProgram program{1, {}, {}, {}, {}, {}};
  // Ids 0 to 2·depth inclusive cover the input plus one argument and one result per level. Each
  // shard is defined by the mid value with its own number.
  for (std::uint32_t id = 0; id <= 2 * depth; ++id) {
    program.shards.push_back(
        LowShard{LowShardId{id}, 0, type, extents, ShardDefinition::Value{mid::MidValueId{id}}});
  }
  // argument(0) is the program's input s0, not an argument, so the outermost repeat receives the
  // input shard.
  const auto argument = [](std::uint32_t k) { return LowShardId{k == 0 ? 0 : 2 * k - 1}; };
  TileWorkList body{0, {}};
  LowShardId yielded = argument(depth);
  // Runs are built from the innermost level outward, each wrapping the list built so far. For
  // depth 2: the run at k = 2 carries s1 into argument s3, yields s3 and defines s4. The run at k
  // = 1 carries s0 into s1, has that run as its body, yields s4 and defines s2.
  for (std::uint32_t k = depth; k >= 1; --k) {
    RepeatRun run{
        1, {{argument(k - 1), argument(k), yielded, LowShardId{2 * k}}}, {}, {}, std::move(body)};
    body = TileWorkList{0, {}};
    body.work.emplace_back(std::move(run));
    yielded = LowShardId{2 * k};
  }
  program.tiles.push_back(std::move(body));
  return program;
}

TEST(LowVerify, RejectsRepeatsNestedBeyondTheLimitInsteadOfDescending) {
  constexpr std::uint32_t limit = graph::max_repeat_nesting;
  // The limit is 256, as the expected message says. A nest exactly that deep must pass, and one
  // level more must fail.
  EXPECT_TRUE(HasValue(verify(nested_program(limit))));
  const auto verdict = verify(nested_program(limit + 1));
  ASSERT_FALSE(verdict.has_value());
  // The item path is item 0 at each of the 257 levels. This shows the verifier stops at the first
  // repeat past the limit without descending into it.
  EXPECT_EQ(verdict.error(),
            VerifyError(VerifyError::Work{0, std::vector<std::size_t>(limit + 1, 0),
                                          "repeat nested 257 deep, more than the limit of 256"}));
}

}  // namespace
}  // namespace vorn::codegen::low
