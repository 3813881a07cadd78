// The evaluators as oracles of the lowerings, on seeded random graphs.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/expected_matchers.hpp"
#include "support/random_graph.hpp"
#include "tests/sim/random_tensors.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim {
namespace {

using vorn::testing::HasValue;

TEST(Oracle, TileProgramsSimulateToTheBitsOfTheirMidLevelGraph) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const vorn::testing::RandomGraph drawn = vorn::testing::random_graph(seed);
    const auto lowered = mid::lower(drawn.graph, drawn.config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    const auto program = low::lower_to_tiles(*lowered, {drawn.config.tile_count});
    ASSERT_TRUE(HasValue(program));
    const std::vector<Tensor> inputs = vorn::testing::random_inputs(drawn.graph, seed);
    const auto expected = evaluate(*lowered, inputs);
    const auto actual = simulate(*program, inputs);
    ASSERT_TRUE(HasValue(expected));
    ASSERT_TRUE(HasValue(actual));
    ASSERT_EQ(expected->size(), actual->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
      EXPECT_TRUE(same_bits((*expected)[i], (*actual)[i]))
          << "seed " << seed << " output " << i << "\n" << (*expected)[i] << "\n" << (*actual)[i] << "\n" << *lowered;
    }
  }
}

}  // namespace
}  // namespace vorn::codegen::sim
