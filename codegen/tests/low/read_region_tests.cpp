// Read regions: the per-axis rules of every kernel's inputs and the region of one output shard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/low/read_region.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::low::detail {
namespace {

using Rule = AxisRead::Rule;
using Extents = std::vector<std::uint32_t>;

// The input axis follows output axis `axis`, clipped to the input's padded extent `padded` on that
// axis.
AxisRead out(std::uint16_t axis, std::uint32_t padded) {
  return AxisRead{Rule::FollowOutput, axis, padded};
}
// Reads only index 0, as for an input axis of extent 1 broadcast over the output.
AxisRead first() {
  return AxisRead{Rule::First, 0, 0};
}
// Reads the whole range 0..extent regardless of the output shard.
AxisRead every(std::uint32_t extent) {
  return AxisRead{Rule::Every, 0, extent};
}

LowKernel kernel(mid::MidKernel k) {
  return LowKernel::Kernel{std::move(k)};
}
const LowKernel gemm =
    kernel(mid::MidKernel::Gemm{mid::Precision::F16{}, mid::AccumulationPrecision::F32});
const LowKernel add = kernel(mid::MidKernel::Add{});
const LowKernel gelu = kernel(mid::MidKernel::Gelu{});
const LowKernel attention = kernel(mid::MidKernel::FlashAttention{mid::AccumulationPrecision::F32});
const LowKernel cast = LowKernel::Cast{mid::Precision::F32{}, mid::Precision::F16{}};
// A rearrangement from row-sharded over two tiles to a matrix-left layout; its input follows the
// output axis by axis.
const LowKernel rearrange =
    LowKernel::Rearrange{mid::Layout::row_sharded(2), mid::Layout::amp_left(16, 2)};

// One call of plan_input_read: the input at `position` of `kernel`, the output extents, and the
// input's logical and padded extents.
struct PlanCase {
  std::string name;
  LowKernel kernel;
  std::size_t position;
  Extents output;
  Extents input;
  Extents padded;
  std::vector<AxisRead> expected;
};

TEST(PlanInputRead, GivesEachKernelInputItsAxisRules) {
  // Input axes align with output axes from the end, so {8} under {4, 8} follows output axis 1.
  // Followed axes carry the input's padded extent, as gelu's 8 padded rows show. In gemm right
  // batch, input {4, 3, 4} under {2, 4, 2, 4} follows axis 1, reads its inner axis of 3 whole and
  // follows axis 3 padded to 16. An input the kernel cannot match gets one Every rule per padded
  // axis, so a padded shape of another rank yields a single rule.
  const std::vector<PlanCase> cases = {
      {"add, equal shapes", add, 0, {4, 8}, {4, 8}, {4, 8}, {out(0, 4), out(1, 8)}},
      {"add, missing leading axis", add, 1, {4, 8}, {8}, {8}, {out(1, 8)}},
      {"add, axis of extent 1", add, 0, {4, 8}, {4, 1}, {4, 1}, {out(0, 4), first()}},
      {"add, other axis of extent 1", add, 1, {4, 8}, {1, 8}, {1, 8}, {first(), out(1, 8)}},
      // An empty axis broadcast to 1 has nothing to read.
      {"add, empty axis", add, 0, {1}, {0}, {0}, {every(0)}},
      {"add of rank 0", add, 1, {}, {}, {}, {}},
      {"gelu, padded input", gelu, 0, {5, 3}, {5, 3}, {8, 3}, {out(0, 8), out(1, 3)}},
      {"cast", cast, 0, {2, 3}, {2, 3}, {2, 3}, {out(0, 2), out(1, 3)}},
      {"rearrangement", rearrange, 0, {6, 20}, {6, 20}, {6, 32}, {out(0, 6), out(1, 32)}},
      // Matrix operands: inner axes are read whole, padding included.
      {"gemm left", gemm, 0, {5, 33}, {5, 20}, {5, 32}, {out(0, 5), every(32)}},
      {"gemm right", gemm, 1, {5, 33}, {20, 33}, {32, 48}, {every(32), out(1, 48)}},
      {"gemm left, batch",
       gemm,
       0,
       {2, 4, 2, 4},
       {2, 1, 2, 3},
       {2, 1, 2, 3},
       {out(0, 2), first(), out(2, 2), every(3)}},
      {"gemm right, batch",
       gemm,
       1,
       {2, 4, 2, 4},
       {4, 3, 4},
       {4, 3, 16},
       {out(1, 4), every(3), out(3, 16)}},
      {"gemm, empty inner axis", gemm, 0, {2, 3}, {2, 0}, {2, 0}, {out(0, 2), every(0)}},
      {"attention query",
       attention,
       0,
       {3, 2, 8, 32},
       {2, 8, 64},
       {2, 8, 64},
       {out(1, 2), out(2, 8), every(64)}},
      {"attention key", attention, 1, {3, 2, 8, 32}, {128, 64}, {128, 64}, {every(128), every(64)}},
      {"attention value",
       attention,
       2,
       {3, 2, 8, 32},
       {3, 1, 128, 32},
       {3, 1, 128, 32},
       {out(0, 3), first(), every(128), out(3, 32)}},
      // Inputs that do not fit the kernel are read whole.
      {"gemm third input", gemm, 2, {5, 33}, {5, 20}, {5, 32}, {every(5), every(32)}},
      {"gemm rank-1 input", gemm, 0, {5, 33}, {20}, {20}, {every(20)}},
      {"gemm, rows unlike output", gemm, 0, {5, 33}, {6, 20}, {6, 20}, {every(6), every(20)}},
      {"gemm, batch mismatch",
       gemm,
       0,
       {3, 5, 33},
       {2, 5, 20},
       {2, 5, 20},
       {every(2), every(5), every(20)}},
      {"add, no broadcast", add, 1, {4, 8}, {3, 8}, {3, 8}, {every(3), every(8)}},
      {"add, input rank above output", add, 0, {8}, {2, 8}, {2, 8}, {every(2), every(8)}},
      {"gelu second input", gelu, 1, {4, 8}, {4, 8}, {4, 8}, {every(4), every(8)}},
      {"attention fourth input", attention, 3, {8, 32}, {8, 64}, {8, 64}, {every(8), every(64)}},
      {"cast second input", cast, 1, {4}, {4}, {4}, {every(4)}},
      {"padded of another rank", add, 0, {4, 8}, {4, 8}, {4}, {every(4)}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as a whole InputRead, so both the order and the number of rules matter.
    EXPECT_EQ(plan_input_read(c.kernel, c.position, c.output, c.input, c.padded),
              InputRead{c.expected});
  }
}

// Rules per input axis, the output shard's extent per output axis, and the expected index range
// per input axis.
struct RegionCase {
  std::string name;
  std::vector<AxisRead> rules;
  std::vector<ShardExtent> output;
  std::optional<std::vector<IndexRange>> expected;  // nothing: the run reads nothing
};

TEST(ReadRegion, MapsTheOutputShardThroughTheRules) {
  // In the first case input axis 0 follows output axis 1 and takes 16..32 including padding, input
  // axis 1 follows axis 0 and takes 4..8. In the second the shard reaches 12 with padding but the
  // input's padded extent is 10, so 8..10.
  const std::vector<RegionCase> cases = {
      {"followed axes take the output shard's range with its padding",
       {out(1, 32), out(0, 8)},
       {{0, 4, 6, 8}, {1, 16, 20, 32}},
       std::vector<IndexRange>{{16, 32}, {4, 8}}},
      {"padding beyond the input's padded extent is cut",
       {out(0, 10)},
       {{0, 8, 10, 12}},
       std::vector<IndexRange>{{8, 10}}},
      {"first and every",
       {first(), every(48)},
       {{0, 2, 3, 3}},
       std::vector<IndexRange>{{0, 1}, {0, 48}}},
      {"an output shard without logical elements reads nothing",
       {every(8), out(1, 4)},
       {{0, 8, 8, 8}, {1, 0, 4, 4}},
       std::nullopt},
      {"an output shard of only padding reads nothing",
       {out(0, 16)},
       {{0, 12, 12, 16}},
       std::nullopt},
      {"an empty input axis reads nothing", {out(0, 2), every(0)}, {{0, 0, 2, 2}}, std::nullopt},
      {"a rank-0 input of a rank-0 output reads its one element",
       {},
       {},
       std::vector<IndexRange>{}},
      {"a rank-0 input of a non-empty shard", {}, {{0, 0, 1, 1}}, std::vector<IndexRange>{}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Prefilled with a stale range to check that read_region replaces it rather than appending.
    std::vector<IndexRange> region = {{7, 9}};  // stale contents are replaced
    // Returns whether the run reads anything; the region is only checked when it does.
    const bool reads = read_region(InputRead{c.rules}, c.output, region);
    ASSERT_EQ(reads, c.expected.has_value());
    if (reads) {
      EXPECT_EQ(region, *c.expected);
    }
  }
}

TEST(ReadRegion, RendersRules) {
  // Rules render in input-axis order, with Every shown as a range from 0.
  EXPECT_EQ(support::to_text(InputRead{{out(1, 8), first(), every(16)}}),
            "[output axis 1 within 0..8, first, every 0..16]");
  EXPECT_EQ(support::to_text(IndexRange{2, 5}), "2..5");
}

}  // namespace
}  // namespace vorn::codegen::low::detail
