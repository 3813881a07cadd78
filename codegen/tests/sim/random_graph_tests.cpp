// The random-graph generator of the oracle tests: its graphs lower through both stages.
#include "support/random_graph.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/expected_matchers.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::testing {
namespace {

TEST(RandomGraph, EveryGraphLowersToTiles) {
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    const RandomGraph drawn = random_graph(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << drawn.graph);
    const auto lowered = codegen::mid::lower(drawn.graph, drawn.config, codegen::mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    EXPECT_TRUE(HasValue(codegen::low::lower_to_tiles(*lowered, {drawn.config.tile_count})));
  }
}

}  // namespace
}  // namespace vorn::testing
