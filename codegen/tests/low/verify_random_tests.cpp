// Both verifiers on the lowerings of seeded random graphs.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/expected_matchers.hpp"
#include "support/random_graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::codegen::low {
namespace {

using vorn::testing::HasValue;

TEST(VerifyRandomGraphs, BothLoweringsOfEveryGraphPassVerification) {
  // Seeds 0 to 399 give a fixed, repeatable set of graphs, and SCOPED_TRACE adds the failing seed
  // to every assertion message.
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    const vorn::testing::RandomGraph drawn = vorn::testing::random_graph(seed);
    const auto lowered = mid::lower(drawn.graph, drawn.config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    ASSERT_TRUE(HasValue(mid::verify(*lowered))) << *lowered;
    // The tile count comes from the config drawn with the graph, and each verifier prints the
    // program it rejects.
    const auto program = lower_to_tiles(*lowered, {drawn.config.tile_count});
    ASSERT_TRUE(HasValue(program));
    ASSERT_TRUE(HasValue(verify(*program))) << *program;
  }
}

}  // namespace
}  // namespace vorn::codegen::low
