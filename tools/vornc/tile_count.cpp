// Spreading an input layout written for one tile count over another.
#include "tile_count.hpp"

#include <cstddef>
#include <vector>

namespace vorn::vornc {
namespace {

namespace mid = codegen::mid;
using mid::Layout;

// The named layout for `to` tiles when `layout` is that named layout for `from` tiles.
std::optional<Layout> retarget_named(const Layout& layout, std::uint16_t from, std::uint16_t to) {
  if (layout == Layout::row_sharded(from)) return Layout::row_sharded(to);
  if (layout == Layout::head_sharded(from)) return Layout::head_sharded(to);
  if (layout == Layout::row_major(mid::TensorTiling::replicated(from))) {
    return Layout::row_major(mid::TensorTiling::replicated(to));
  }
  const std::vector<mid::AxisTiling>& axes = layout.tiling.axes;
  if (axes.size() != 2 || axes[0].block_size > 0xFFFF || axes[1].block_size > 0xFFFF) {
    return std::nullopt;
  }
  const auto left_inner = static_cast<std::uint16_t>(axes[1].block_size);
  const auto right_inner = static_cast<std::uint16_t>(axes[0].block_size);
  if (layout == Layout::amp_left(left_inner, from)) return Layout::amp_left(left_inner, to);
  if (layout == Layout::amp_right(right_inner, from)) return Layout::amp_right(right_inner, to);
  if (layout == Layout::amp_output(from)) return Layout::amp_output(to);
  return std::nullopt;
}

}  // namespace

std::optional<Layout> retarget(const Layout& layout, std::uint16_t from, std::uint16_t to) {
  if (layout.tiling.tile_count != from) return std::nullopt;
  if (from == to) return layout;
  if (auto named = retarget_named(layout, from, to)) return named;

  // The factors that spread the tiles: the replicas and every axis split over them.
  std::vector<std::uint16_t*> factors;
  Layout result = layout;
  result.tiling.tile_count = to;
  if (result.tiling.replicas != 1) factors.push_back(&result.tiling.replicas);
  for (mid::AxisTiling& axis : result.tiling.axes) {
    if (axis.partitions != 1) factors.push_back(&axis.partitions);
  }
  if (factors.empty()) {
    // One tile: spread the replicas when nothing is split, else the one split axis.
    if (result.tiling.axes.empty()) {
      factors.push_back(&result.tiling.replicas);
    } else if (result.tiling.axes.size() == 1) {
      factors.push_back(&result.tiling.axes.front().partitions);
    }
  }
  if (factors.size() != 1 || *factors.front() != from) return std::nullopt;
  *factors.front() = to;
  return result;
}

}  // namespace vorn::vornc
