// Axes, named layouts, padded_shape with every error and its precedence, physical elements.
#include "vorn/codegen/mid/layout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/expected_matchers.hpp"
#include "vorn/codegen/mid/precision.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {
namespace {

using graph::TensorShape;
using testing::FailsWith;
using Axis = TensorAxis;
using E = LayoutError;

// The largest 32-bit extent. With block 2 and Zero padding, max_extent - 1 is even and stays as it
// is, while max_extent would have to round up past 32 bits.
constexpr std::uint32_t max_extent = std::numeric_limits<std::uint32_t>::max();

// The byte sizes are 1, 2 and 4. Two F8F143 precisions with different parameters compare unequal,
// so the parameter takes part in equality while the size stays at one byte.
TEST(Precision, HasElementSizes) {
  EXPECT_EQ(Precision(Precision::F8F143{-3}).bytes(), 1U);
  EXPECT_EQ(Precision(Precision::F16{}).bytes(), 2U);
  EXPECT_EQ(Precision(Precision::F32{}).bytes(), 4U);
  EXPECT_NE(Precision(Precision::F8F143{1}), Precision(Precision::F8F143{2}));
}

// FromStart{i} resolves to i when i < rank. FromEnd{k} resolves to rank - k when 1 <= k <= rank,
// so on rank 3 FromEnd{1} gives 2 and FromEnd{3} gives 0. FromEnd{0} would name index rank and
// fails, and rank 0 rejects every axis. Each failure carries the axis and the rank.
TEST(TensorAxis, ResolvesAgainstARank) {
  struct Case {
    TensorAxis axis;
    std::size_t rank;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {Axis::FromStart{0}, 1, 0},
      {Axis::FromStart{2}, 3, 2},
      {Axis::FromStart{3}, 3, std::nullopt},
      {Axis::FromStart{0}, 0, std::nullopt},
      {Axis::FromEnd{1}, 3, 2},
      {Axis::FromEnd{3}, 3, 0},
      {Axis::FromEnd{4}, 3, std::nullopt},
      {Axis::FromEnd{0}, 3, std::nullopt},
      {Axis::FromEnd{0}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // Labels any failure with the axis text and the rank, so the failing row of the table shows.
    SCOPED_TRACE(support::to_text(c.axis) + " rank " + std::to_string(c.rank));
    const auto resolved = c.axis.resolve(c.rank);
    // A row with an index expects resolution to succeed with that index; a row without one expects
    // AxisOutOfRange.
    if (c.index) {
      EXPECT_EQ(resolved, *c.index);
    } else {
      EXPECT_TRUE(FailsWith(resolved, E::AxisOutOfRange{c.axis, c.rank}));
    }
  }
}

// row_sharded(n) is a RowMajor, Vorn21Standard layout of n tiles and one replica. Its only tiling
// splits the second axis from the end into n partitions of block 1 and rejects padding.
TEST(Layout, NamedConstructorsSpellOutTheirTilings) {
  EXPECT_EQ(Layout::row_sharded(4),
            (Layout{ElementOrder::RowMajor{},
                    TensorTiling{4, 1, {AxisTiling{Axis::FromEnd{2}, 4, 1, Padding::Reject}}},
                    MemoryClass::Vorn21Standard}));
  // head_sharded differs only in sharding the third axis from the end.
  EXPECT_EQ(Layout::head_sharded(2), Layout::row_major(TensorTiling::sharded(Axis::FromEnd{3}, 2)));
  // amp_right(8, 4) pads both matrix axes with zeros: the second axis from the end in one
  // partition of block 8, and the last axis in 4 partitions of block 16.
  EXPECT_EQ(Layout::amp_right(8, 4),
            (Layout{ElementOrder::Amp{AmpOrder::Right},
                    TensorTiling{4,
                                 1,
                                 {AxisTiling{Axis::FromEnd{2}, 1, 8, Padding::Zero},
                                  AxisTiling{Axis::FromEnd{1}, 4, 16, Padding::Zero}}},
                    MemoryClass::Vorn21Standard}));
  // Of the two amp layouts checked here, amp_output takes the interleaved memory class and
  // amp_left the standard one.
  EXPECT_EQ(Layout::amp_output(3).memory_class, MemoryClass::Vorn21Interleaved);
  EXPECT_EQ(Layout::amp_left(16, 3).memory_class, MemoryClass::Vorn21Standard);
  // A replicated tiling has as many replicas as tiles and no axis tilings.
  EXPECT_EQ(TensorTiling::replicated(5), (TensorTiling{5, 5, {}}));
}

// Builds row-major layouts with any tiling, including invalid ones that the named constructors do
// not make.
Layout tiled(std::uint16_t tile_count, std::uint16_t replicas, std::vector<AxisTiling> axes) {
  return Layout::row_major(TensorTiling{tile_count, replicas, std::move(axes)});
}

// expected holds either the padded shape or the error, so one comparison checks both outcomes.
struct PaddedCase {
  std::string name;
  Layout layout;
  TensorShape shape;
  std::expected<TensorShape, LayoutError> expected;
};

// Each tiled axis rounds up to a multiple of its block and untiled axes stay. amp_left(16, 4)
// takes {5, 20} to {5, 32}; amp_right takes 20 to 24 (block 8) and 33 to 48 (block 16); block 4
// takes 10 to 12. Partition counts are not checked against extents, and a tile count is valid when
// it equals replicas times the partitions, as 2 x 3 = 6 shows.
TEST(PaddedShape, PadsOrKeepsExtents) {
  const PaddedCase cases[] = {
      {"amp_left pads the inner axis", Layout::amp_left(16, 4), {5, 20}, TensorShape{5, 32}},
      {"amp_right pads both matrix axes", Layout::amp_right(8, 4), {20, 33}, TensorShape{24, 48}},
      {"amp_output pads the columns", Layout::amp_output(4), {7, 1}, TensorShape{7, 16}},
      {"batch axes stay", Layout::amp_output(2), {3, 7, 17}, TensorShape{3, 7, 32}},
      {"replicated takes rank 0",
       Layout::row_major(TensorTiling::replicated(3)),
       {},
       TensorShape{}},
      {"replicated keeps any shape",
       Layout::row_major(TensorTiling::replicated(1)),
       {9, 0, 3},
       TensorShape{9, 0, 3}},
      {"zero extent is a multiple of every block",
       tiled(1, 1, {{Axis::FromEnd{1}, 1, 7, Padding::Reject}}),
       {0},
       TensorShape{0}},
      {"zero padding rounds up",
       tiled(1, 1, {{Axis::FromEnd{1}, 1, 4, Padding::Zero}}),
       {10},
       TensorShape{12}},
      {"partitions need not divide the extent",
       tiled(3, 1, {{Axis::FromStart{0}, 3, 1, Padding::Reject}}),
       {7},
       TensorShape{7}},
      {"replicas times partitions is the tile count",
       tiled(6, 2, {{Axis::FromStart{0}, 3, 1, Padding::Reject}}),
       {9},
       TensorShape{9}},
      {"the largest extent that pads",
       tiled(1, 1, {{Axis::FromEnd{1}, 1, 2, Padding::Zero}}),
       {max_extent - 1},
       TensorShape{max_extent - 1}},
  };
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layout.padded_shape(c.shape), c.expected);
  }
}

// The rows set the order of checks. An empty tile group (zero tiles or zero replicas) comes first
// even when an axis is also bad. Then come empty axis tilings, then tile-count overflow before any
// axis resolves, then axis range, duplicates, divisibility and extent overflow, and the tile-count
// mismatch last.
TEST(PaddedShape, ReportsEveryErrorInCheckingOrder) {
  // A valid tiling of axis 0. Placed first, it makes the cases that use it fail on the second axis
  // and report index 1.
  const AxisTiling first{Axis::FromStart{0}, 1, 1, Padding::Reject};
  // FromStart{1} and FromEnd{1} both resolve to index 1 on rank 2, giving DuplicateAxis{1}. 10 is
  // no multiple of 4, giving IndivisibleAxis{1, 10, 4}. The mismatch case declares 5 tiles against
  // 2 replicas x 3 partitions = 6. In the last case, the indivisible axis is reported although 5
  // tiles also disagree with 1 x 1.
  const PaddedCase cases[] = {
      {"no tiles", tiled(0, 1, {}), {4}, std::unexpected(E::EmptyTileGroup{})},
      {"no replicas", tiled(1, 0, {}), {4}, std::unexpected(E::EmptyTileGroup{})},
      {"empty tile group before axis errors",
       tiled(0, 1, {{Axis::FromEnd{0}, 0, 0, Padding::Zero}}),
       {4},
       std::unexpected(E::EmptyTileGroup{})},
      {"no partitions",
       tiled(1, 1, {{Axis::FromStart{0}, 0, 1, Padding::Reject}}),
       {4},
       std::unexpected(E::EmptyAxisTiling{})},
      {"no block size",
       tiled(1, 1, {{Axis::FromStart{0}, 1, 0, Padding::Reject}}),
       {4},
       std::unexpected(E::EmptyAxisTiling{})},
      {"tile count overflow before the axis resolves",
       tiled(1, 65535,
             {{Axis::FromStart{0}, 65535, 1, Padding::Reject},
              {Axis::FromStart{9}, 2, 1, Padding::Reject}}),
       {4, 4},
       std::unexpected(E::TileCountOverflow{})},
      {"row sharding of rank 1",
       Layout::row_sharded(2),
       {8},
       std::unexpected(E::AxisOutOfRange{Axis::FromEnd{2}, 1})},
      {"head sharding of rank 2",
       Layout::head_sharded(2),
       {8, 8},
       std::unexpected(E::AxisOutOfRange{Axis::FromEnd{3}, 2})},
      {"one axis from both ends",
       tiled(1, 1,
             {{Axis::FromStart{1}, 1, 1, Padding::Reject},
              {Axis::FromEnd{1}, 1, 1, Padding::Reject}}),
       {3, 4},
       std::unexpected(E::DuplicateAxis{1})},
      {"indivisible rejected axis",
       tiled(1, 1, {first, {Axis::FromEnd{1}, 1, 4, Padding::Reject}}),
       {2, 10},
       std::unexpected(E::IndivisibleAxis{1, 10, 4})},
      {"a padding outside the enumeration refuses as Reject does",
       tiled(1, 1, {first, {Axis::FromEnd{1}, 1, 4, static_cast<Padding>(2)}}),
       {2, 10},
       std::unexpected(E::IndivisibleAxis{1, 10, 4})},
      {"padding beyond 32 bits",
       tiled(1, 1, {{Axis::FromEnd{1}, 1, 2, Padding::Zero}}),
       {max_extent},
       std::unexpected(E::ExtentOverflow{0})},
      {"tile count mismatch",
       tiled(5, 2, {{Axis::FromStart{0}, 3, 1, Padding::Reject}}),
       {9},
       std::unexpected(E::TileCountMismatch{5, 6})},
      {"per-axis errors win over the mismatch",
       tiled(5, 1, {{Axis::FromStart{0}, 1, 4, Padding::Reject}}),
       {9},
       std::unexpected(E::IndivisibleAxis{0, 9, 4})},
  };
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layout.padded_shape(c.shape), c.expected);
  }
}

// amp_output(1) pads {3, 5} to {3, 16}, which gives 48. head_sharded needs rank 3, so its padded
// shape fails on rank 2 and the count falls back to the logical 3 x 5 = 15.
TEST(PhysicalElements, CountsThePaddedShapeOrFallsBackToTheLogicalOne) {
  EXPECT_EQ(physical_elements({3, 5}, Layout::amp_output(1)), 48U);
  EXPECT_EQ(physical_elements({3, 5}, Layout::head_sharded(1)), 15U);
  // Beyond 64 bits the count saturates instead of stopping.
  EXPECT_EQ(physical_elements({max_extent, max_extent, 2}, Layout::row_sharded(1)),
            std::numeric_limits<std::uint64_t>::max());
}

// A layout renders as order, memory class, then tiles, replicas and each axis tiling as axis,
// partitions, block and padding. A tensor type puts its shape and precision before that.
TEST(Layout, Renders) {
  EXPECT_EQ(support::to_text(Layout::amp_output(4)),
            "Amp(Output) Vorn21Interleaved {tiles 4 replicas 1 [FromEnd(2) x4 block 1 Reject, "
            "FromEnd(1) x1 block 16 Zero]}");
  EXPECT_EQ(support::to_text(TensorType({2, 3}, Precision::F8F143{-2}, Layout::row_sharded(1))),
            "[2, 3] F8F143(-2) RowMajor Vorn21Standard {tiles 1 replicas 1 [FromEnd(2) x1 block 1 "
            "Reject]}");
  EXPECT_EQ(support::to_text(LayoutError(E::IndivisibleAxis{1, 10, 4})),
            "IndivisibleAxis { axis: 1, extent: 10, block_size: 4 }");
}

}  // namespace
}  // namespace vorn::codegen::mid
