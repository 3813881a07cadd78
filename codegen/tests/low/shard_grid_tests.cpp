// ShardGrid: the tiles whose canonical shards meet a region, against the shards' extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "src/low/shard_grid.hpp"
#include "support/expected_matchers.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::low::detail {
namespace {

using mid::AxisTiling;
using mid::Padding;
using mid::TensorAxis;
using mid::TensorTiling;
using vorn::testing::FailsWith;
using vorn::testing::HasValue;
using Tiles = std::vector<std::uint16_t>;

// F32 throughout; the cases only vary shape and layout.
mid::TensorType type_of(graph::TensorShape shape, mid::Layout layout) {
  return mid::TensorType(std::move(shape), mid::Precision::F32{}, std::move(layout));
}
// Wraps a bare tiling in a row-major layout.
mid::TensorType type_of(graph::TensorShape shape, TensorTiling tiling) {
  return type_of(std::move(shape), mid::Layout::row_major(std::move(tiling)));
}

// Ranges [begin, end) of a padded extent to try: all of them for short axes, otherwise
// those between indices around the block edges of the layouts below.
std::vector<IndexRange> ranges_of(std::uint32_t padded) {
  // For padded extents over 12 only indices whose remainder mod 8 is 0, 1 or 7, plus the end, are
  // kept; for 16 that is 0, 1, 7, 8, 9, 15, 16.
  std::vector<std::uint32_t> points;
  for (std::uint32_t i = 0; i <= padded; ++i) {
    if (padded <= 12 || i % 8 <= 1 || i % 8 == 7 || i == padded) points.push_back(i);
  }
  std::vector<IndexRange> ranges;
  // Each pair of distinct points gives a nonempty range, so empty ranges are never tried here.
  for (std::size_t b = 0; b < points.size(); ++b) {
    for (std::size_t e = b + 1; e < points.size(); ++e) ranges.push_back({points[b], points[e]});
  }
  return ranges;
}

// The tiles that select must name: those of `tile`'s replica index whose extents meet every
// range of `region`.
Tiles meeting(const std::vector<std::vector<ShardExtent>>& extents, std::uint16_t replicas,
              const std::vector<IndexRange>& region, std::uint16_t tile) {
  Tiles tiles;
  for (std::size_t t = 0; t < extents.size(); ++t) {
    // Only tiles with the same remainder modulo the replica count as `tile` qualify.
    if (t % replicas != tile % replicas) continue;
    bool meets = true;
    // Only the region's axes are checked, so a rank-0 region meets every qualifying tile.
    for (std::size_t axis = 0; axis < region.size(); ++axis) {
      const ShardExtent& e = extents[t][axis];
      // A range meets a shard when their overlap is nonempty, measured up to the shard's physical
      // end so padding counts.
      meets = meets &&
              std::max(e.start, region[axis].begin) < std::min(e.physical_end, region[axis].end);
    }
    if (meets) tiles.push_back(static_cast<std::uint16_t>(t));
  }
  return tiles;
}

// Renders a region for failure messages.
std::string text(const std::vector<IndexRange>& region) {
  std::ostringstream out;
  support::print_list(out, region);
  return std::move(out).str();
}

struct Case {
  std::string name;
  mid::TensorType type;
};

TEST(ShardGrid, SelectsExactlyTheShardsThatMeetEveryRegion) {
  const TensorAxis last = TensorAxis::FromEnd{1};
  const TensorAxis second_last = TensorAxis::FromEnd{2};
  const std::vector<Case> cases = {
      {"rows of unequal parts", type_of({10, 3}, mid::Layout::row_sharded(4))},
      {"fewer rows than tiles", type_of({2, 3}, mid::Layout::row_sharded(4))},
      {"an empty axis", type_of({0, 3}, mid::Layout::row_sharded(2))},
      {"two cuts, padded, fewer blocks than partitions",
       type_of({5, 3},
               TensorTiling{
                   6, 1, {{last, 2, 1, Padding::Reject}, {second_last, 3, 4, Padding::Zero}}})},
      {"replicas and a padded cut",
       type_of({10, 6}, TensorTiling{4, 2, {{TensorAxis::FromStart{0}, 2, 4, Padding::Zero}}})},
      {"replicated", type_of({4, 5}, TensorTiling::replicated(3))},
      {"replicated rank 0", type_of({}, TensorTiling::replicated(2))},
      {"matrix right operand: padded inner axis, columns in blocks of 16",
       type_of({20, 33}, mid::Layout::amp_right(8, 4))},
      {"matrix left operand", type_of({5, 20}, mid::Layout::amp_left(16, 4))},
      {"rank 3, replicas, outer cut listed last",
       type_of({3, 2, 7}, TensorTiling{12,
                                       2,
                                       {{last, 3, 2, Padding::Zero},
                                        {TensorAxis::FromStart{0}, 2, 1, Padding::Reject}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The grid must accept every case; its padded shape is then checked against the layout's own.
    const auto grid = ShardGrid::create(c.type);
    ASSERT_TRUE(HasValue(grid));
    const auto extents = *shard_extents(c.type);
    const auto padded = *c.type.format.layout.padded_shape(c.type.shape);
    EXPECT_EQ(std::vector<std::uint32_t>(grid->padded().begin(), grid->padded().end()),
              padded.dimensions);
    const std::uint16_t replicas = c.type.format.layout.tiling.replicas;

    // Every box of the ranges above, axis by axis.
    std::vector<std::vector<IndexRange>> boxes = {{}};
    // Starting from one empty box, every box is extended by every range of the next axis, so the
    // count is the product of the per-axis range counts; rank 0 keeps the single empty box.
    for (const std::uint32_t extent : padded.dimensions) {
      std::vector<std::vector<IndexRange>> longer;
      for (const auto& box : boxes) {
        for (const IndexRange& range : ranges_of(extent)) {
          longer.push_back(box);
          longer.back().push_back(range);
        }
      }
      boxes = std::move(longer);
    }
    Tiles tiles;
    for (const auto& box : boxes) {
      // Every box is tried from every tile, since the answer depends on the tile's replica index.
      for (std::uint16_t tile = 0; tile < extents.size(); ++tile) {
        // select overwrites `tiles` with its answer.
        grid->select(box, tile, tiles);
        ASSERT_EQ(tiles, meeting(extents, replicas, box, tile))
            << "region " << text(box) << " on tile " << tile;
      }
    }
  }
}

TEST(ShardGrid, NamesTheRunningTilesReplicaAndNothingForEmptyRegions) {
  const auto replicated = *ShardGrid::create(type_of({4, 5}, TensorTiling::replicated(3)));
  // Stale content that select must replace.
  Tiles tiles = {9};
  // Each tile holds a whole copy, and only the running tile's own copy is named.
  replicated.select(std::vector<IndexRange>{{1, 3}, {0, 5}}, 2, tiles);
  EXPECT_EQ(tiles, Tiles{2});

  const auto rows = *ShardGrid::create(type_of({8, 2}, mid::Layout::row_sharded(4)));
  // Two rows per tile: rows 3..6 meet tile 1 (rows 2..4) and tile 2 (rows 4..6).
  rows.select(std::vector<IndexRange>{{3, 6}, {0, 2}}, 0, tiles);
  EXPECT_EQ(tiles, (Tiles{1, 2}));
  // An empty row range meets nothing.
  rows.select(std::vector<IndexRange>{{3, 3}, {0, 2}}, 0, tiles);
  EXPECT_EQ(tiles, Tiles{});
  rows.select(std::vector<IndexRange>{{0, 8}}, 0, tiles);  // a region of another rank
  EXPECT_EQ(tiles, Tiles{});
}

TEST(ShardGrid, RejectsWhatShardExtentsRejects) {
  // row_sharded cuts the second axis from the end, which a rank-1 shape lacks; create reports that
  // layout error wrapped as a lowering error.
  EXPECT_TRUE(FailsWith(
      ShardGrid::create(type_of({5}, mid::Layout::row_sharded(2))),
      LowLoweringError::Layout{mid::LayoutError::AxisOutOfRange{TensorAxis::FromEnd{2}, 1}}));
}

}  // namespace
}  // namespace vorn::codegen::low::detail
