// The report: exchange traffic and tile memory on padded shards, and the whole text.
#include "report.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "compilation.hpp"
#include "fixtures.hpp"
#include "vorn/codegen/mid/layout.hpp"

namespace vorn::vornc {
namespace {

namespace graph = codegen::graph;
namespace mid = codegen::mid;

// x [2, 8] F16 arrives as amp_left(16, 2), so its shards hold 16 padded columns; gelu(x)
// needs it by rows: one rearrangement, then the kernel.
Compilation padded_gelu() {
  Compilation compilation{graph::ComputeGraph{}, mid::LoweringConfig(2), {}, {}, {}};
  const graph::ValueId x = *compilation.graph.host_input("x", {2, 8});
  (void)compilation.graph.set_outputs({*compilation.graph.gelu(x)});
  compilation.config = std::move(compilation.config)
                           .with_input(x, {mid::Precision::F16{}, mid::Layout::amp_left(16, 2)});
  EXPECT_TRUE(lower_mid(compilation, false));
  EXPECT_TRUE(lower_low(compilation, false));
  return compilation;
}

TEST(Report, CountsPaddedExtentsOfShardsAndCopies) {
  const Compilation compilation = padded_gelu();
  // Per tile: x's shard 1 x 16 (32 bytes), the rearranged and the result shards 1 x 8
  // (16 bytes each), and copies of the other tile's shards of x and of the rearranged x.
  const std::vector<PhaseTraffic> traffic = phase_traffic(*compilation.program);
  ASSERT_EQ(traffic.size(), 2U);
  EXPECT_EQ(traffic[0].transfers, 2U);
  EXPECT_EQ(traffic[0].copies, 2U);
  EXPECT_EQ(traffic[0].bytes, 64U);
  EXPECT_EQ(traffic[1].bytes, 32U);
  for (const TileMemory& tile : tile_memory(*compilation.program)) {
    EXPECT_EQ(tile.shards, 5U);
    EXPECT_EQ(tile.shard_bytes, 112U);
    EXPECT_EQ(tile.copies, 2U);
    EXPECT_EQ(tile.copy_bytes, 48U);
  }
}

TEST(Report, ListsCostsConversionsPhasesAndTiles) {
  const Compilation compilation = padded_gelu();
  std::ostringstream out;
  report(out, *compilation.lowered, *compilation.program);
  EXPECT_EQ(out.str(),
            "estimated cost:\n"
            "  op0 Gelu: 22 (kernel 6, conversions 16)\n"
            "  total 22\n"
            "conversions: 1 (casts 0, rearrangements 1)\n"
            "exchange phases: 2 (copies 4, bytes 96)\n"
            "  x0: transfers 2, copies 2, bytes 64\n"
            "  x1: transfers 2, copies 2, bytes 32\n"
            "tiles: 2\n"
            "  tile 0: shards 5 (bytes 112), copies 2 (bytes 48)\n"
            "  tile 1: shards 5 (bytes 112), copies 2 (bytes 48)\n");
}

TEST(Report, NamesTheResidencyWithWhatItMovesAndTheLowerBound) {
  // Each tile's rows are its own in every layout: nothing needs to move.
  const Compilation all = padded_gelu();
  std::ostringstream out;
  report(out, *all.lowered, *all.program, codegen::low::Residency::AllShards);
  EXPECT_NE(out.str().find("  x1: transfers 2, copies 2, bytes 32\n"
                           "residency AllShards: copies 4, bytes 96, lower bound 0 bytes\n"
                           "tiles: 2\n"),
            std::string::npos)
      << out.str();

  Compilation needed = padded_gelu();
  needed.residency = codegen::low::Residency::NeededShards;
  ASSERT_TRUE(lower_low(needed, true));
  std::ostringstream needed_out;
  report(needed_out, *needed.lowered, *needed.program, needed.residency);
  EXPECT_NE(needed_out.str().find("exchange phases: 0 (copies 0, bytes 0)\n"
                                  "residency NeededShards: copies 0, bytes 0, lower bound 0 "
                                  "bytes\n"),
            std::string::npos)
      << needed_out.str();
}

TEST(Report, ShowsRepeatBodiesPerIterationAndTheirYieldConversions) {
  Compilation compilation = testing::weight_loop(2);
  ASSERT_TRUE(lower_mid(compilation, false));
  ASSERT_TRUE(lower_low(compilation, false));
  std::ostringstream out;
  report(out, *compilation.lowered, *compilation.program);
  const std::string text = out.str();
  EXPECT_NE(text.find("  op2 Repeat x2: 1312 (body 608 x 2, conversions 96)\n"
                      "    op0 Gemm { multiply: F16, accumulate: F32 }: 384 (kernel 128, "
                      "conversions 256)\n"
                      "    op1 Gelu: 224 (kernel 96, conversions 128)\n"
                      "  total 1312\n"
                      "conversions: 4 (casts 1, rearrangements 3)\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vorn::vornc
