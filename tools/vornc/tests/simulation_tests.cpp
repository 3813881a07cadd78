// Simulation through the three levels: seeded inputs, exact agreement, and a broken program.
#include "simulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "fixtures.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::vornc {
namespace {

namespace low = codegen::low;

TEST(Simulation, DrawsTheSameInputsOfTheInputsShapesForASeed) {
  const Compilation compilation = testing::residual_gemm(2);
  // The two inputs come back in the graph's order: x [8, 32], then w [32, 32].
  const auto inputs = random_inputs(compilation.graph, simulation_seed);
  ASSERT_EQ(inputs.size(), 2U);
  EXPECT_EQ(inputs[0].shape, (codegen::graph::TensorShape{8, 32}));
  EXPECT_EQ(inputs[1].data.size(), 32U * 32U);
  for (const float element : inputs[1].data) {
    // Every element lies in [-1, 1), the range that print_simulation states.
    EXPECT_TRUE(element >= -1.0F && element < 1.0F) << element;
  }
  // The same seed must give identical draws, and the next seed must give different ones.
  EXPECT_EQ(random_inputs(compilation.graph, simulation_seed), inputs);
  EXPECT_NE(random_inputs(compilation.graph, simulation_seed + 1), inputs);
}

TEST(Simulation, FindsTheTileProgramExactAndReportsEachOutput) {
  // Each fixture is copied into `compilation`, so lowering and simulating change only that copy.
  for (Compilation compilation : {testing::residual_gemm(4), testing::weight_loop(2)}) {
    ASSERT_TRUE(lower_mid(compilation, true));
    ASSERT_TRUE(lower_low(compilation, true));
    const auto simulation =
        simulate(compilation, random_inputs(compilation.graph, simulation_seed));
    ASSERT_TRUE(simulation) << simulation.error();
    ASSERT_EQ(simulation->outputs.size(), 1U);
    EXPECT_TRUE(simulation->tiles_exact());
    // The tile program must match the mid level exactly, with a difference of zero and not merely
    // a small one.
    EXPECT_EQ(simulation->outputs[0].mid_to_tiles, 0.0);
    // The graph runs unrounded in float32, the mid level in the kernels' precisions.
    EXPECT_GT(simulation->outputs[0].graph_to_mid, 0.0);
    // The graph runs unrounded while the mid level rounds to kernel precisions, so a nonzero gap
    // under 0.5 is expected.
    EXPECT_LT(simulation->outputs[0].graph_to_mid, 0.5);
  }
}

TEST(Simulation, CatchesATileProgramThatSkipsItsExchanges) {
  Compilation compilation = testing::residual_gemm(2);
  ASSERT_TRUE(lower_mid(compilation, false));
  ASSERT_TRUE(lower_low(compilation, false));
  // Every Exchange item is removed from every tile, so no tile receives another tile's shards.
  for (low::TileWorkList& tile : compilation.program->tiles) {
    std::erase_if(tile.work,
                  [](const low::TileWork& work) { return work.is<low::TileWork::Exchange>(); });
  }
  const auto simulation = simulate(compilation, random_inputs(compilation.graph, 1));
  // The broken program still simulates; the disagreement shows in the results, not as an error.
  ASSERT_TRUE(simulation) << simulation.error();
  EXPECT_FALSE(simulation->tiles_exact());
  // A NaN difference is how a tile result that fails to agree shows up here.
  EXPECT_TRUE(std::isnan(simulation->outputs[0].mid_to_tiles));
  std::ostringstream out;
  print_simulation(out, compilation, *simulation);
  EXPECT_TRUE(
      out.str().starts_with("simulation (seed 21, inputs uniform in [-1, 1)):\n"
                            "  output 0 (v4 [8, 32]): graph vs mid "))
      << out.str();
  // The printed line ends with the NaN difference, marked DIFFERS.
  EXPECT_TRUE(out.str().ends_with(", mid vs tiles nan (DIFFERS)\n")) << out.str();
}

}  // namespace
}  // namespace vorn::vornc
