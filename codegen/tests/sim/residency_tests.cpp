// NeededShards against AllShards on seeded random graphs: same results, verified, fewer bytes.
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

TEST(Residency, NeededShardsSimulateToTheBitsOfAllShards) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const vorn::testing::RandomGraph drawn = vorn::testing::random_graph(seed);
    const auto lowered = mid::lower(drawn.graph, drawn.config, mid::ToyCostModel());
    ASSERT_TRUE(HasValue(lowered));
    const std::uint16_t tiles = drawn.config.tile_count;
    // Both lowerings start from the same mid-level result and differ only in residency, so any
    // difference in outputs or traffic comes from that choice alone.
    const auto all = low::lower_to_tiles(*lowered, {tiles, low::Residency::AllShards});
    const auto needed = low::lower_to_tiles(*lowered, {tiles, low::Residency::NeededShards});
    ASSERT_TRUE(HasValue(all));
    ASSERT_TRUE(HasValue(needed));
    // On failure the needed program is streamed out, so the failing seed's tiles can be read.
    ASSERT_TRUE(HasValue(low::verify(*needed))) << *needed;

    // Inputs are drawn from the same seed as the graph, so a failing seed reproduces both the
    // graph and its data.
    const std::vector<Tensor> inputs = vorn::testing::random_inputs(drawn.graph, seed);
    const auto expected = simulate(*all, inputs);
    const auto actual = simulate(*needed, inputs);
    ASSERT_TRUE(HasValue(expected));
    ASSERT_TRUE(HasValue(actual));
    // This is an assertion rather than an expectation because the loop below indexes both vectors
    // by the expected size.
    ASSERT_EQ(expected->size(), actual->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
      EXPECT_TRUE(same_bits((*expected)[i], (*actual)[i])) << "output " << i << "\n"
                                                           << (*expected)[i] << "\n"
                                                           << (*actual)[i] << "\n"
                                                           << *needed;
    }

    // Reading fewer shards never moves more, and never less than any scheme must.
    const std::uint64_t bound = low::exchange_lower_bound(*all);
    // The bound is computed from each program and must agree, so the residency choice must not
    // change it.
    EXPECT_EQ(low::exchange_lower_bound(*needed), bound);
    const low::ExchangeVolume moved = low::exchange_volume(*needed);
    EXPECT_LE(moved.copies, low::exchange_volume(*all).copies);
    EXPECT_LE(moved.bytes, low::exchange_volume(*all).bytes);
    // Together with the check above, moved bytes must lie between the bound and the AllShards
    // volume.
    EXPECT_GE(moved.bytes, bound);
  }
}

}  // namespace
}  // namespace vorn::codegen::sim
