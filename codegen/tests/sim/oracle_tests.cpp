// The evaluators as oracles of the lowerings: on seeded random graphs, and on a tile program
// with a copy taken away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/expected_matchers.hpp"
#include "support/random_graph.hpp"
#include "tests/sim/random_tensors.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim {
namespace {

using vorn::testing::HasValue;
using vorn::testing::random_graph;
using vorn::testing::random_inputs;
using vorn::testing::RandomGraph;

constexpr std::uint64_t graphs = 300;

TEST(Oracle, TileProgramsSimulateToTheBitsOfTheirMidLevelGraph) {
  for (std::uint64_t seed = 0; seed < graphs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomGraph drawn = random_graph(seed);
    const auto lowered = mid::lower(drawn.graph, drawn.config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    const auto program = low::lower_to_tiles(*lowered, {drawn.config.tile_count});
    ASSERT_TRUE(HasValue(program));
    const std::vector<Tensor> inputs = random_inputs(drawn.graph, seed);
    const auto expected = evaluate(*lowered, inputs);
    const auto actual = simulate(*program, inputs);
    ASSERT_TRUE(HasValue(expected));
    ASSERT_TRUE(HasValue(actual));
    ASSERT_EQ(expected->size(), actual->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
      EXPECT_TRUE(same_bits((*expected)[i], (*actual)[i]))
          << "output " << i << "\nevaluated " << (*expected)[i] << "\nsimulated " << (*actual)[i]
          << '\n'
          << *lowered;
    }
  }
}

// The unit roundoff of the lowest precision among the values of `graph`.
double unit_roundoff(const mid::MidGraph& graph) {
  double unit = std::ldexp(1.0, -24);
  for (const mid::MidValue& value : graph.values) {
    const mid::Precision& precision = value.tensor_type.format.precision;
    if (precision.is<mid::Precision::F8F143>()) unit = std::max(unit, std::ldexp(1.0, -4));
    if (precision.is<mid::Precision::F16>()) unit = std::max(unit, std::ldexp(1.0, -11));
  }
  return unit;
}

// The number of operations evaluating `operations` runs, a repeat's body once per iteration.
double runs(const std::vector<graph::Operation>& operations) {
  double count = 0;
  for (const graph::Operation& operation : operations) {
    const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>();
    count += repeat == nullptr ? 1.0 : repeat->count * runs(repeat->body.operations);
  }
  return count;
}

// The largest magnitude among the reference values of every top-level value of `graph`, or
// infinity when one of them is not finite.
double largest_value(const graph::ComputeGraph& graph, const std::vector<Tensor>& inputs) {
  graph::ComputeGraph everything = graph;
  const std::vector<graph::ValueId> values(graph.values().begin(), graph.values().end());
  EXPECT_TRUE(HasValue(everything.set_outputs(values)));
  const auto evaluated = evaluate(everything, inputs);
  EXPECT_TRUE(HasValue(evaluated));
  double largest = 0;
  for (const Tensor& tensor : *evaluated) {
    for (const float element : tensor.data) {
      largest = std::isfinite(element) ? std::max(largest, std::fabs(double{element}))
                                       : HUGE_VAL;
    }
  }
  return largest;
}

// A lowered graph agrees with its graph when every output element differs from the
// reference by at most 4 u n max(1, m): u the unit roundoff of the lowest precision among
// the mid-level values (2^-24 for F32, 2^-11 for F16, 2^-4 for F8F143), n the operations the
// graph runs, and m the largest magnitude in that reference output. Graphs with a reference
// value (of any top-level value) beyond 64 in magnitude are left out: there the narrow
// formats saturate or overflow by design.
TEST(Oracle, MidLevelGraphsStayWithinTheirLowestPrecisionOfTheirGraph) {
  std::uint64_t compared = 0;
  for (std::uint64_t seed = 0; seed < graphs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomGraph drawn = random_graph(seed);
    const auto lowered = mid::lower(drawn.graph, drawn.config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    const std::vector<Tensor> inputs = random_inputs(drawn.graph, seed);
    if (largest_value(drawn.graph, inputs) > 64) continue;
    ++compared;
    const auto reference = evaluate(drawn.graph, inputs);
    const auto lowered_result = evaluate(*lowered, inputs);
    ASSERT_TRUE(HasValue(reference));
    ASSERT_TRUE(HasValue(lowered_result));
    ASSERT_EQ(reference->size(), lowered_result->size());
    const double scale = 4 * unit_roundoff(*lowered) * runs(drawn.graph.operations());
    for (std::size_t i = 0; i < reference->size(); ++i) {
      const std::vector<float>& want = (*reference)[i].data;
      const std::vector<float>& got = (*lowered_result)[i].data;
      ASSERT_EQ(want.size(), got.size());
      double largest = 1;
      for (const float element : want) largest = std::max(largest, std::fabs(double{element}));
      for (std::size_t j = 0; j < want.size(); ++j) {
        EXPECT_LE(std::fabs(double{got[j]} - double{want[j]}), scale * largest)
            << "output " << i << " element " << j << '\n'
            << drawn.graph << *lowered;
      }
    }
  }
  EXPECT_GE(compared, graphs * 9 / 10);
}

// x [8, 8] times y [8, 64] over 4 tiles: each tile computes two rows of the product and needs
// every column block of y, three of which are copies from the other tiles.
class MissingCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    graph::ComputeGraph graph;
    const graph::ValueId x = *graph.host_input("x", {8, 8});
    const graph::ValueId y = *graph.host_input("y", {8, 64});
    ASSERT_TRUE(HasValue(graph.set_outputs({*graph.gemm(x, y)})));
    const mid::LoweringConfig config =
        mid::LoweringConfig(4)
            .with_input(x, {mid::Precision::F16{}, mid::Layout::amp_left(16, 4)})
            .with_input(y, {mid::Precision::F16{}, mid::Layout::amp_right(16, 4)});
    const auto lowered = mid::lower(graph, config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    auto lowered_program = low::lower_to_tiles(*lowered, {4});
    ASSERT_TRUE(HasValue(lowered_program));
    program = *std::move(lowered_program);
    inputs = random_inputs(graph, 7);
    const auto evaluated = evaluate(*lowered, inputs);
    ASSERT_TRUE(HasValue(evaluated));
    expected = evaluated->front();
  }

  // The copy of y's column block of tile 0 (shard 4) on tile 1.
  low::LowShardId copy_on_tile_one() const {
    for (const low::LowShard& shard : program.shards) {
      const auto* copy = shard.definition.get_if<low::ShardDefinition::ExchangeCopy>();
      if (copy != nullptr && copy->source == low::LowShardId{4} && shard.tile == 1) {
        return shard.id;
      }
    }
    ADD_FAILURE() << "no copy of s4 on tile 1";
    return low::LowShardId{0};
  }

  low::LowProgram program{};
  std::vector<Tensor> inputs;
  Tensor expected;
};

TEST_F(MissingCopy, ShowsUpAsNaNWhereTheCopyIsRead) {
  const low::LowShardId copy = copy_on_tile_one();
  struct Case {
    std::string name;
    std::function<void(low::LowProgram&)> mutate;
    // Which elements (row, column) of the product read what went missing.
    std::function<bool(std::size_t, std::size_t)> missing;
  };
  const Case cases[] = {
      {"nothing removed", [](low::LowProgram&) {}, [](std::size_t, std::size_t) { return false; }},
      {"a transfer without its destination on tile 1",
       [&](low::LowProgram& p) {
         for (low::LogicalExchange& transfer : p.exchange_phases[0].transfers) {
           std::erase(transfer.destinations, copy);
         }
       },
       [](std::size_t row, std::size_t column) { return row / 2 == 1 && column < 16; }},
      {"no exchange on any tile",
       [](low::LowProgram& p) {
         for (low::TileWorkList& list : p.tiles) list.work.erase(list.work.begin());
       },
       [](std::size_t row, std::size_t column) { return row / 2 != column / 16; }},
      {"an operand naming the canonical shard on another tile instead of its copy",
       [&](low::LowProgram& p) {
         low::KernelRun& run = *p.tiles[1].work[1].get_if<low::TileWork::Kernel>();
         std::replace(run.inputs[1].shards.begin(), run.inputs[1].shards.end(), copy,
                      low::LowShardId{4});
       },
       [](std::size_t row, std::size_t column) { return row / 2 == 1 && column < 16; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    low::LowProgram mutated = program;
    c.mutate(mutated);
    const auto simulated = simulate(mutated, inputs);
    ASSERT_TRUE(HasValue(simulated));
    const Tensor& product = simulated->front();
    ASSERT_EQ(product.shape, (graph::TensorShape{8, 64}));
    bool any_missing = false;
    for (std::size_t row = 0; row < 8; ++row) {
      for (std::size_t column = 0; column < 64; ++column) {
        const float element = product.data[row * 64 + column];
        if (c.missing(row, column)) {
          any_missing = true;
          EXPECT_TRUE(std::isnan(element)) << row << ", " << column;
        } else {
          EXPECT_EQ(element, expected.data[row * 64 + column]) << row << ", " << column;
        }
      }
    }
    EXPECT_EQ(same_bits(product, expected), !any_missing);
  }
}

}  // namespace
}  // namespace vorn::codegen::sim
