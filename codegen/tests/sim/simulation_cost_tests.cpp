// What a run of the reference semantics is estimated to take: elements held and element work.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "tests/sim/hand_graphs.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// A repeat of `count` carrying value `carried` into `result`, with `body` as its operations.
mid::MidOperation repeat(std::uint32_t count, std::uint32_t carried, std::uint32_t result,
                         std::vector<mid::MidOperation> body) {
  return hand::operation(mid::MidRepeat{count, 1, 0, {}, {{}, std::move(body), {}, 0}},
                         hand::ids({carried}), hand::ids({result}));
}

// A shard of a rank-2 value whose padded box is `rows` x `columns`.
low::LowShard shard(std::uint32_t rows, std::uint32_t columns) {
  return low::LowShard{low::LowShardId{0},
                       0,
                       hand::value(0, {1, 1}).tensor_type,
                       {{0, 0, 1, rows}, {1, 0, 1, columns}},
                       low::ShardDefinition::Value{mid::MidValueId{0}}};
}

TEST(SimulationCost, WeighsEachOperationByTheRepeatsAroundIt) {
  // %0 [4, 8] -> Gelu -> %1; repeat x3 { %2 [2, 5] -> Gelu -> %3; repeat x0 { Gelu %2 } };
  // %4 [] -> Gelu -> %5, and a Gelu of an id that names no value.
  const mid::MidOperation gelu_2 = hand::kernel(mid::MidKernel::Gelu{}, hand::ids({2}), 3);
  mid::MidGraph graph =
      hand::graph_of({0},
                     {hand::value(0, {4, 8}), hand::value(1, {4, 8}), hand::value(2, {2, 5}),
                      hand::value(3, {2, 5}), hand::value(4, {}), hand::value(5, {})},
                     {hand::kernel(mid::MidKernel::Gelu{}, hand::ids({0}), 1),
                      repeat(3, 1, 1, {gelu_2, repeat(0, 2, 3, {gelu_2})}),
                      hand::kernel(mid::MidKernel::Gelu{}, hand::ids({4}), 5),
                      hand::kernel(mid::MidKernel::Gelu{}, hand::ids({99}), 5)},
                     {5});
  const std::uint64_t gelu_0 = 2 * 32 * 8;  // operand and result, elements x longest extent
  const std::uint64_t outer_repeat = 2 * 32 * 8 + 3;         // its values, plus one per iteration
  const std::uint64_t body = 3 * (2 * 10 * 5 + 2 * 10 * 5);  // the Gelu and the inner repeat
  const std::uint64_t scalars = 2;
  const std::uint64_t unknown = 1;  // only its result names a value
  EXPECT_EQ(simulation_cost(graph, low::LowProgram{}),
            (SimulationCost{32 + 32 + 10 + 10 + 1 + 1,
                            gelu_0 + outer_repeat + body + scalars + unknown}));
}

TEST(SimulationCost, HoldsTheLargerOfValuesAndPaddedShards) {
  const mid::MidGraph graph = hand::graph_of({0}, {hand::value(0, {4, 8})}, {}, {0});
  low::LowProgram program{};
  program.shards = {shard(2, 8), shard(2, 8)};
  EXPECT_EQ(simulation_cost(graph, program).elements, 32U) << "values hold as much as shards";
  program.shards.push_back(shard(3, 16));
  EXPECT_EQ(simulation_cost(graph, program).elements, 80U) << "padding counts";
}

TEST(SimulationCost, SaturatesInsteadOfOverflowing) {
  constexpr std::uint32_t max = 0xFFFFFFFFU;
  const mid::MidGraph graph =
      hand::graph_of({0}, {hand::value(0, {max, max, max}), hand::value(1, {max, max, max})},
                     {repeat(max, 0, 1, {repeat(max, 0, 1, {})})}, {1});
  low::LowProgram program{};
  program.shards = {shard(max, max), shard(max, max), shard(max, max), shard(max, max)};
  EXPECT_EQ(simulation_cost(graph, program), (SimulationCost{saturated, saturated}));

  // Nothing but iterations: an empty body still costs one per iteration, nested repeats
  // multiply.
  const mid::MidGraph empty =
      hand::graph_of({}, {}, {repeat(1000, 7, 7, {repeat(5, 7, 7, {})})}, {});
  EXPECT_EQ(simulation_cost(empty, low::LowProgram{}).work, 1000U + 5000U);
}

}  // namespace
}  // namespace vorn::codegen::sim
