// ShardGrid: the cut of each tiled axis, and the tiles whose shards meet a region.
#include "shard_grid.hpp"

#include <algorithm>

#include "vorn/support/arithmetic.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low::detail {

std::expected<ShardGrid, LowLoweringError> ShardGrid::create(const mid::TensorType& tensor_type) {
  const mid::TensorTiling& tiling = tensor_type.format.layout.tiling;
  VORN_TRY(graph::TensorShape padded, tensor_type.format.layout.padded_shape(tensor_type.shape));
  ShardGrid grid;
  grid.replicas_ = tiling.replicas;
  grid.cuts_.reserve(tiling.axes.size());
  std::uint32_t stride = tiling.replicas;
  for (const mid::AxisTiling& axis_tiling : tiling.axes) {
    VORN_TRY(const std::size_t axis, axis_tiling.axis.resolve(padded.rank()));
    const std::uint32_t blocks = padded.dimensions[axis] / axis_tiling.block_size;
    grid.cuts_.push_back(Cut{axis, axis_tiling.block_size, stride, blocks / axis_tiling.partitions,
                             blocks % axis_tiling.partitions});
    const auto next = support::checked_mul<std::uint32_t>(stride, axis_tiling.partitions);
    if (!next) return std::unexpected(LowLoweringError::IdOverflow{});
    stride = *next;
  }
  grid.padded_ = std::move(padded.dimensions);
  return grid;
}

std::uint32_t ShardGrid::coordinate(const Cut& cut, std::uint32_t index) noexcept {
  const std::uint32_t block = index / cut.block_size;
  const std::uint32_t long_blocks = cut.long_parts * (cut.short_size + 1);
  if (block < long_blocks) return block / (cut.short_size + 1);
  // Past the longer parts every part holds short_size blocks, and short_size is not 0 since
  // the block lies inside the padded extent.
  return cut.long_parts + (block - long_blocks) / cut.short_size;
}

void ShardGrid::select(std::span<const IndexRange> region, std::uint16_t tile,
                       std::vector<std::uint16_t>& tiles) const {
  tiles.clear();
  if (region.size() != padded_.size()) return;
  for (std::size_t axis = 0; axis < region.size(); ++axis) {
    if (std::min(region[axis].end, padded_[axis]) <= region[axis].begin) return;
  }
  enumerate(region, cuts_.size(), tile % replicas_, tiles);
}

void ShardGrid::enumerate(std::span<const IndexRange> region, std::size_t cut_count,
                          std::uint32_t base, std::vector<std::uint16_t>& tiles) const {
  if (cut_count == 0) {
    // A tile index of the value's group, which has at most 65535 tiles.
    tiles.push_back(static_cast<std::uint16_t>(base));
    return;
  }
  // The last listed cut varies slowest, so walking it outermost yields ascending tiles.
  const Cut& cut = cuts_[cut_count - 1];
  const IndexRange range = region[cut.axis];
  const std::uint32_t first = coordinate(cut, range.begin);
  const std::uint32_t last = coordinate(cut, std::min(range.end, padded_[cut.axis]) - 1);
  for (std::uint32_t part = first; part <= last; ++part) {
    enumerate(region, cut_count - 1, base + part * cut.stride, tiles);
  }
}

}  // namespace vorn::codegen::low::detail
