// lower_to_tiles with NeededShards: the exact shards each run reads, copies, phases, bytes moved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "mid_graph_builders.hpp"
#include "support/expected_matchers.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::low {
namespace {

using vorn::testing::HasValue;
using namespace low::builders;
using mid::TensorAxis;
using mid::TensorTiling;
using Sources = std::vector<std::vector<std::uint32_t>>;  // per input, canonical shard ids

// Builds a config that lowers onto `tiles` tiles with NeededShards residency; the tests compare it
// against the one-field LowLoweringConfig{tiles}, which they treat as the AllShards baseline.
constexpr LowLoweringConfig needed(std::uint16_t tiles) {
  return LowLoweringConfig{tiles, Residency::NeededShards};
}

// Wraps an operation kind into a MidOperation with one result id; the graph operation id is always
// 0 and the two trailing fields are fixed, so cases differ only in kind, inputs and result.
mid::MidOperation operation(mid::MidOperationKind kind, std::vector<mid::MidValueId> inputs,
                            std::uint32_t result) {
  return mid::MidOperation{graph::OperationId{0}, std::move(inputs), ids({result}),
                           std::move(kind),       std::nullopt,      0};
}
// Shorthand for an operation whose kind is a single kernel.
mid::MidOperation kernel(mid::MidKernel kernel, std::vector<mid::MidValueId> inputs,
                         std::uint32_t result) {
  return operation(mid::MidOperationKind::Kernel{std::move(kernel)}, std::move(inputs), result);
}
const mid::MidKernel gemm =
    mid::MidKernel::Gemm{mid::Precision::F16{}, mid::AccumulationPrecision::F32};
const mid::MidKernel attention = mid::MidKernel::FlashAttention{mid::AccumulationPrecision::F32};

// Splits the last axis over `tiles` tiles, so each tile holds a band of columns; used as the
// target of the rows-to-columns rearrangement.
mid::Layout columns_over(std::uint16_t tiles) {
  return mid::Layout::row_major(TensorTiling::sharded(TensorAxis::FromEnd{1}, tiles));
}
// Gives every tile a whole copy of the tensor.
mid::Layout replicated(std::uint16_t tiles) {
  return mid::Layout::row_major(TensorTiling::replicated(tiles));
}

// The canonical shard that `id` holds the contents of.
std::uint32_t canonical(const LowProgram& program, LowShardId id) {
  // Copies are resolved one level: an ExchangeCopy yields its source's id, any other definition
  // the shard's own id, so expected reads do not depend on how copies are numbered.
  const ShardDefinition& definition = program.shards.at(id.index()).definition;
  if (const auto* copy = definition.get_if<ShardDefinition::ExchangeCopy>()) {
    return copy->source.index();
  }
  return id.index();
}

// The kernel run is the last work item on a tile whether or not an exchange announcement precedes
// it; std::get throws if that item is not a KernelRun.
const KernelRun& only_run(const TileWorkList& list) {
  return std::get<KernelRun>(list.work.back().variant());
}

// One lowering of a single operation: the canonical shards each tile's run is expected to read,
// per input, and the expected total number of exchange copies.
struct Case {
  std::string name;
  std::uint16_t tiles;
  std::vector<mid::MidValue> values;
  mid::MidOperation operation;
  std::vector<Sources> reads;  // per tile
  // Zero copies also means no exchange phase and a single work item per tile.
  std::uint64_t copies;
};

TEST(NeededShards, EachRunReadsOnlyTheShardsHoldingWhatItReads) {
  // Expected ids assume canonical shards numbered value by value and, within a value, tile by
  // tile, so with four tiles value 1's shards are 4 to 7. In the gemm case each tile copies the
  // three right shards it lacks: 4 x 3 = 12. The broadcast row lives only in shard 4, so tiles 1
  // to 3 copy it once each: 3. Rows to columns over three tiles copies two foreign shards per
  // tile: 6. In the cast case each tile holds one of its replica's two column halves and copies
  // the other: 4.
  const std::vector<Case> cases = {
      {"row-sharded add on equal layouts: every run reads its own shards",
       4,
       sharded_values(3, 4),
       add(ids({0, 1}), ids({2})),
       {{{0}, {4}}, {{1}, {5}}, {{2}, {6}}, {{3}, {7}}},
       0},
      {"gemm of row-sharded left and column-split right: all of the right, only own left",
       4,
       {value(0, {8, 16}, mid::Layout::amp_left(16, 4)),
        value(1, {16, 64}, mid::Layout::amp_right(16, 4)),
        value(2, {8, 64}, mid::Layout::amp_output(4))},
       kernel(gemm, ids({0, 1}), 2),
       {{{0}, {4, 5, 6, 7}}, {{1}, {4, 5, 6, 7}}, {{2}, {4, 5, 6, 7}}, {{3}, {4, 5, 6, 7}}},
       12},
      {"a replicated operand is read on every tile from its own copy",
       4,
       {sharded_value(0, 4), value(1, {16, 8}, replicated(4)), sharded_value(2, 4)},
       add(ids({0, 1}), ids({2})),
       {{{0}, {4}}, {{1}, {5}}, {{2}, {6}}, {{3}, {7}}},
       0},
      {"a broadcast row is read from the one tile holding it",
       4,
       {sharded_value(0, 4), value(1, {1, 8}, mid::Layout::row_sharded(4)), sharded_value(2, 4)},
       add(ids({0, 1}), ids({2})),
       {{{0}, {4}}, {{1}, {4}}, {{2}, {4}}, {{3}, {4}}},
       3},
      {"output shards without logical elements read nothing",
       4,
       {value(0, {2, 8}, mid::Layout::row_sharded(4)), value(1, {2, 8}, replicated(4)),
        value(2, {2, 8}, mid::Layout::row_sharded(4))},
       add(ids({0, 1}), ids({2})),
       {{{0}, {4}}, {{1}, {5}}, {{}, {}}, {{}, {}}},
       0},
      {"rows to columns: every run reads every shard",
       3,
       {value(0, {6, 6}, mid::Layout::row_sharded(3)), value(1, {6, 6}, columns_over(3))},
       operation(mid::MidOperationKind::Rearrange{mid::Layout::row_sharded(3), columns_over(3)},
                 ids({0}), 1),
       {{{0, 1, 2}}, {{0, 1, 2}}, {{0, 1, 2}}},
       6},
      {"head-sharded attention reads its own heads",
       2,
       {value(0, {2, 8, 16}, mid::Layout::head_sharded(2)),
        value(1, {2, 32, 16}, mid::Layout::head_sharded(2)),
        value(2, {2, 32, 8}, mid::Layout::head_sharded(2)),
        value(3, {2, 8, 8}, mid::Layout::head_sharded(2))},
       kernel(attention, ids({0, 1, 2}), 3),
       {{{0}, {2}, {4}}, {{1}, {3}, {5}}},
       0},
      {"row-sharded attention query: every key and value row, own query rows",
       2,
       {value(0, {8, 16}, mid::Layout::row_sharded(2)),
        value(1, {32, 16}, mid::Layout::row_sharded(2)),
        value(2, {32, 8}, mid::Layout::row_sharded(2)),
        value(3, {8, 8}, mid::Layout::row_sharded(2))},
       kernel(attention, ids({0, 1, 2}), 3),
       {{{0}, {2, 3}, {4, 5}}, {{1}, {2, 3}, {4, 5}}},
       4},
      {"a cast of a value split in two over four tiles reads the replica on its tile's index",
       4,
       {value(0, {8, 4},
              mid::Layout::row_major(
                  TensorTiling{4, 2, {{TensorAxis::FromEnd{1}, 2, 1, mid::Padding::Reject}}})),
        value(1, {8, 4}, mid::Layout::row_sharded(4))},
       operation(mid::MidOperationKind::CastPrecision{mid::Precision::F16{}, mid::Precision::F16{}},
                 ids({0}), 1),
       // Tiles 0 and 1 hold columns 0..2, tiles 2 and 3 columns 2..4.
       {{{0, 2}}, {{1, 3}}, {{0, 2}}, {{1, 3}}},
       4},
      {"inputs without elements are read from the run's own (empty) shards",
       2,
       {value(0, {4, 0}, mid::Layout::amp_left(16, 2)),
        value(1, {0, 16}, mid::Layout::amp_right(16, 2)),
        value(2, {4, 16}, mid::Layout::amp_output(2))},
       kernel(gemm, ids({0, 1}), 2),
       {{{0}, {2}}, {{1}, {3}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case lowers a graph holding just its one operation under NeededShards.
    const auto program = lower_to_tiles(graph_of(c.values, {c.operation}), needed(c.tiles));
    ASSERT_TRUE(HasValue(program));
    // The count is summed over all tiles: in the row-sharded attention case each of two tiles
    // copies the other's key shard and value shard, 2 x 2 = 4.
    EXPECT_EQ(exchange_volume(*program).copies, c.copies);
    // All copies of one operation land in one phase, so there is a phase exactly when there are
    // copies.
    EXPECT_EQ(program->exchange_phases.size(), c.copies == 0 ? 0U : 1U);
    for (std::uint16_t tile = 0; tile < c.tiles; ++tile) {
      SCOPED_TRACE(tile);
      // Work lists are indexed by tile number.
      const TileWorkList& list = program->tiles[tile];
      // The phase, when there is one, is announced on every tile.
      ASSERT_EQ(list.work.size(), c.copies == 0 ? 1U : 2U);
      const KernelRun& run = only_run(list);
      Sources reads;
      // Inputs keep their order and the whole vectors are compared, so the order of shards within
      // an input must match too.
      for (const KernelOperand& operand : run.inputs) {
        reads.emplace_back();
        for (const LowShardId shard : operand.shards) {
          // Every shard a run lists must sit on the run's own tile: foreign contents reach it only
          // as local copies.
          EXPECT_EQ(program->shards[shard.index()].tile, tile);
          // Record what the shard holds, not which copy holds it.
          reads.back().push_back(canonical(*program, shard));
        }
      }
      EXPECT_EQ(reads, c.reads[tile]);
    }
  }
}

// Rows split over four tiles, added to a row split over four tiles whose only row sits on
// tile 0, twice: the second sum reuses the copies of the first.
class BroadcastRow : public ::testing::Test {
 protected:
  // Values 0, 2 and 3 are row-sharded; value 1 is a {1, 8} row, so only tile 0's shard (id 4)
  // holds it. Both adds read value 1, the first as operand 1, the second as operand 0.
  mid::MidGraph graph =
      graph_of({sharded_value(0, 4), value(1, {1, 8}, mid::Layout::row_sharded(4)),
                sharded_value(2, 4), sharded_value(3, 4)},
               {add(ids({0, 1}), ids({2})), add(ids({1, 2}), ids({3}))});
};

TEST_F(BroadcastRow, NumbersCopiesByTileAndAnnouncesThePhaseEverywhere) {
  const auto program = lower_to_tiles(graph, needed(4));
  ASSERT_TRUE(HasValue(program));
  // 4 values x 4 tiles give 16 canonical shards; only tiles 1 to 3 lack the row, so 3 copies
  // follow them.
  ASSERT_EQ(program->shards.size(), 16U + 3U);
  for (std::uint32_t tile = 1; tile < 4; ++tile) {
    // Copies follow the canonical shards in tile order: tile t's copy is shard 15 + t, so 16, 17
    // and 18.
    const LowShard& copy = program->shards[15 + tile];
    EXPECT_EQ(copy.tile, tile);
    EXPECT_EQ(copy.definition, ShardDefinition(ShardDefinition::ExchangeCopy{LowShardId{4}}));
    // A copy takes its source's extents.
    EXPECT_EQ(copy.extents, program->shards[4].extents);
  }
  ASSERT_EQ(program->exchange_phases.size(), 1U);
  // One transfer fans shard 4 out to all three copies at once.
  EXPECT_EQ(program->exchange_phases[0].transfers,
            (std::vector<LogicalExchange>{
                {LowShardId{4}, {LowShardId{16}, LowShardId{17}, LowShardId{18}}}}));
  for (std::uint16_t tile = 0; tile < 4; ++tile) {
    const TileWorkList& list = program->tiles[tile];
    // Exchange announcement, then the two adds; the second add brings no phase of its own because
    // it reuses the first add's copies.
    ASSERT_EQ(list.work.size(), 3U);
    EXPECT_EQ(list.work[0], TileWork(TileWork::Exchange{ExchangePhaseId{0}}));
    // Tile 0 reads the row in place; other tiles read their own copy.
    const LowShardId row{tile == 0 ? 4U : 15U + tile};
    const KernelRun& second = std::get<KernelRun>(list.work[2].variant());
    // Value 2's canonical shard on tile t is 8 + t.
    EXPECT_EQ(second.inputs, (std::vector<KernelOperand>{{{row}}, {{LowShardId{8U + tile}}}}));
  }
}

TEST_F(BroadcastRow, MovesOnlyWhatIsReadAndAsMuchAsTheLowerBound) {
  // The one-field config, which the volume comment below calls AllShards.
  const auto all = lower_to_tiles(graph, {4});
  const auto needed_only = lower_to_tiles(graph, needed(4));
  ASSERT_TRUE(HasValue(all));
  ASSERT_TRUE(HasValue(needed_only));
  // F16 shards of 4 x 8 elements (64 bytes), and the one row of 8 (16 bytes).
  // AllShards: 12 copies of the rows on each sum's first read and 12 of the broadcast
  // value, 9 of them of its empty shards.
  EXPECT_EQ(exchange_volume(*all), (ExchangeVolume{36, 24 * 64 + 3 * 16}));
  // NeededShards moves just the row to tiles 1 to 3: 3 copies of 16 bytes, exactly the lower
  // bound.
  EXPECT_EQ(exchange_volume(*needed_only), (ExchangeVolume{3, 3 * 16}));
  // The bound comes from what runs read, not from residency, so both programs give the same 48
  // bytes.
  EXPECT_EQ(exchange_lower_bound(*all), 3U * 16U);
  EXPECT_EQ(exchange_lower_bound(*needed_only), 3U * 16U);
  EXPECT_EQ(support::to_text(exchange_volume(*needed_only)), "3 copies, 48 bytes");
}

TEST_F(BroadcastRow, VerifiesOnlyOperandsListingExactlyTheShardsRead) {
  const auto lowered = lower_to_tiles(graph, needed(4));
  ASSERT_TRUE(HasValue(lowered));
  // The unmutated lowering verifies, so each failure below comes from its mutation alone.
  EXPECT_TRUE(HasValue(verify(*lowered)));
  struct Mutation {
    std::string name;
    std::function<void(LowProgram&)> mutate;
    std::string message;
  };
  // Returns the kernel at a work item: item 0 is the exchange announcement, item 1 the first add,
  // item 2 the second.
  const auto run_on = [](LowProgram& program, std::uint16_t tile, std::size_t item) -> KernelRun& {
    return *program.tiles[tile].work.at(item).get_if<TileWork::Kernel>();
  };
  // First: tile 2's first add reads value 0 from its own shard, so the row copy s17 is extra.
  // Second: tile 3's second add reads value 1, which lives on tile 0, so an empty list misses it.
  // Third: s16 is tile 1's copy of the row s4, not value 0's shard s1.
  const std::vector<Mutation> mutations = {
      {"a shard read that the run does not need",
       [&](LowProgram& p) { run_on(p, 2, 1).inputs[0].shards.push_back(LowShardId{17}); },
       "tile 2 item 1: input 0 lists 2 shards, the run reads the shards of %0 on tiles [2]"},
      {"a needed shard left out", [&](LowProgram& p) { run_on(p, 3, 2).inputs[0].shards.clear(); },
       "tile 3 item 2: input 0 lists 0 shards, the run reads the shards of %1 on tiles [0]"},
      {"another tile's shard in its place",
       [&](LowProgram& p) { run_on(p, 1, 1).inputs[0].shards = {LowShardId{16}}; },
       "tile 1 item 1: input 0 shard 0 s16 holds the contents of s4, the run reads s1 here"},
  };
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.name);
    // Each mutation works on a fresh copy of the verified program.
    LowProgram program = *lowered;
    m.mutate(program);
    const auto result = verify(program);
    ASSERT_FALSE(result.has_value());
    // The message names tile, work item and input, and what the run actually reads there.
    EXPECT_EQ(support::to_text(result.error()), m.message);
  }
}

TEST(ExchangeLowerBound, CountsReadElementsOutsideTheTilesShardOncePerTileAndRegion) {
  // Rows split in two, columns in two (tile t holds rows 4 (t mod 2) on, columns 2 (t / 2)
  // on): the run on tile t reads rows [2t, 2t + 2) of all columns. Tiles 0 and 3 copy one
  // shard of 4 x 2 elements to read 2 x 2 of it, tiles 1 and 2 copy two to read 2 x 4.
  const mid::Layout grid =
      mid::Layout::row_major(TensorTiling{4,
                                          1,
                                          {{TensorAxis::FromEnd{2}, 2, 1, mid::Padding::Reject},
                                           {TensorAxis::FromEnd{1}, 2, 1, mid::Padding::Reject}}});
  // Both rearrangements read value 0 in the same grid and write row-sharded values, so they need
  // the same foreign elements on the same tiles.
  const mid::MidGraph graph = graph_of(
      {value(0, {8, 4}, grid), value(1, {8, 4}, mid::Layout::row_sharded(4)),
       value(2, {8, 4}, mid::Layout::row_sharded(4))},
      {operation(mid::MidOperationKind::Rearrange{grid, mid::Layout::row_sharded(4)}, ids({0}), 1),
       // A second reader of the same rows on the same tiles adds nothing to the bound.
       operation(mid::MidOperationKind::Rearrange{grid, mid::Layout::row_sharded(4)}, ids({0}),
                 2)});
  const auto program = lower_to_tiles(graph, needed(4));
  ASSERT_TRUE(HasValue(program));
  // Shards hold 4 x 2 = 8 two-byte elements; tiles 0 and 3 copy one, tiles 1 and 2 copy two: 6
  // copies of 16 bytes.
  EXPECT_EQ(exchange_volume(*program), (ExchangeVolume{6, 6 * 8 * 2}));
  // Only read elements outside each tile's own shard count, once: 2 x 2, 2 x 4, 2 x 4 and 2 x 2 at
  // 2 bytes each, 48 bytes, half of what the whole copied shards move.
  EXPECT_EQ(exchange_lower_bound(*program), (4U + 8U + 8U + 4U) * 2U);
}

TEST(ExchangeLowerBound, CountsThePaddingAMatrixKernelReads) {
  // The right operand's 20 columns are padded to two blocks of 16, one per tile, and every
  // run computes all 32 padded columns of its rows: each tile needs the other's whole shard.
  const mid::MidGraph graph = graph_of({value(0, {8, 16}, mid::Layout::amp_left(16, 2)),
                                        value(1, {16, 20}, mid::Layout::amp_right(16, 2)),
                                        value(2, {8, 20}, mid::Layout::amp_output(2))},
                                       {kernel(gemm, ids({0, 1}), 2)});
  const auto program = lower_to_tiles(graph, needed(2));
  ASSERT_TRUE(HasValue(program));
  // Each tile copies the other's 16 x 16 block of two-byte elements: 2 copies of 512 bytes.
  EXPECT_EQ(exchange_volume(*program), (ExchangeVolume{2, 2 * 16 * 16 * 2}));
  // Padding columns 20 to 32 are read by the kernel, so they count towards the bound, which
  // therefore equals the volume.
  EXPECT_EQ(exchange_lower_bound(*program), 2U * 16U * 16U * 2U);
}

TEST(ExchangeLowerBound, CountsARepeatBodyAsARegionOfItsOwn) {
  // The body reads the broadcast row that the top level reads too: each region needs it.
  mid::MidRepeat repeat{
      2, 1, 1, {}, mid::MidRegion{ids({3, 4}), {add(ids({3, 4}), ids({5}))}, ids({5}), 0}};
  const mid::MidGraph graph = graph_of(
      {sharded_value(0, 4), value(1, {1, 8}, mid::Layout::row_sharded(4)), sharded_value(2, 4),
       sharded_value(3, 4), value(4, {1, 8}, mid::Layout::row_sharded(4)), sharded_value(5, 4),
       sharded_value(6, 4)},
      {add(ids({0, 1}), ids({2})), builders::repeat(ids({2, 1}), ids({6}), std::move(repeat))});
  // The bound is taken from the runs' reads, so both residencies must give the same value.
  for (const Residency residency : {Residency::AllShards, Residency::NeededShards}) {
    SCOPED_TRACE(support::to_text(residency));
    const auto program = lower_to_tiles(graph, {4, residency});
    ASSERT_TRUE(HasValue(program));
    // Two regions, the top level and the repeat body, each need the 16-byte row on 3 tiles.
    EXPECT_EQ(exchange_lower_bound(*program), 2U * 3U * 16U);
  }
}

TEST(ExchangeLowerBound, SkipsWhatAHandMadeProgramGetsWrongWithoutFailing) {
  // Every tile reads the broadcast row %1 that only tile 0 holds.
  const mid::MidGraph graph = graph_of(
      {sharded_value(0, 4), value(1, {1, 8}, mid::Layout::row_sharded(4)), sharded_value(2, 4)},
      {add(ids({0, 1}), ids({2}))});
  const LowProgram lowered = lower_to_tiles(graph, needed(4)).value();
  // Baseline: three tiles need the 16-byte row.
  ASSERT_EQ(exchange_lower_bound(lowered), 3U * 16U);
  struct Mutation {
    std::string name;
    std::function<void(LowProgram&)> mutate;
    std::uint64_t bound;
  };
  // Each mutation leaves the program malformed, and for each the bound is expected to come back as
  // 0 rather than the baseline.
  const Mutation cases[] = {
      {"outputs with fewer extents than axes",
       [](LowProgram& p) {
         // Drops the last extent of every shard, so shards have fewer extents than their values
         // have axes.
         for (LowShard& shard : p.shards) shard.extents.pop_back();
       },
       0},
      {"a canonical shard of a value numbered near the top of the id range",
       [](LowProgram& p) {
         // Points canonical shard 4 at a value id that the three-value graph does not contain.
         p.shards[4].definition = ShardDefinition::Value{mid::MidValueId{0xFFFFFFFE}};
       },
       0},
      {"runs nested in 10000 repeats, past the nesting limit",
       [](LowProgram& p) {
         // Wraps each tile's work in 10000 nested RepeatRuns, one level per iteration: the current
         // work moves into the body and the list keeps only the new repeat.
         for (TileWorkList& list : p.tiles) {
           for (int level = 0; level < 10000; ++level) {
             TileWorkList body{list.tile, std::move(list.work)};
             list.work.clear();
             list.work.emplace_back(RepeatRun{1, {}, {}, {}, std::move(body)});
           }
         }
       },
       0},
  };
  for (const Mutation& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case mutates its own copy of the lowered program.
    LowProgram program = lowered;
    c.mutate(program);
    EXPECT_EQ(exchange_lower_bound(program), c.bound);
  }
}

TEST(NeededShards, RendersInTheConfiguration) {
  // The one-field config prints only the tile count; NeededShards residency is appended.
  EXPECT_EQ(support::to_text(LowLoweringConfig{4}), "tiles 4");
  EXPECT_EQ(support::to_text(needed(4)), "tiles 4, NeededShards");
}

}  // namespace
}  // namespace vorn::codegen::low
