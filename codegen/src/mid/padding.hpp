// The validation and padding of a shape under a tiling, shared by Layout::padded_shape and the
// allocation-free questions that pricing and kernel matching ask of a layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid/layout.hpp"
#include "vorn/codegen/mid/layout_error.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid::detail {

/// The axes of a shape that a tiling has named so far: one bit per axis up to rank 64, an
/// ordered set beyond, so that the usual shapes cost no allocation.
class TiledAxes {
 public:
  explicit TiledAxes(std::size_t rank) : narrow_(rank <= mask_bits) {}

  /// Adds `index`; false when it was there already.
  bool insert(std::size_t index) {
    if (!narrow_) return wide_.insert(index).second;
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((mask_ & bit) != 0) return false;
    mask_ |= bit;
    return true;
  }

  [[nodiscard]] bool contains(std::size_t index) const {
    if (!narrow_) return wide_.contains(index);
    return (mask_ & (std::uint64_t{1} << index)) != 0;
  }

 private:
  static constexpr std::size_t mask_bits = 64;
  bool narrow_;
  std::uint64_t mask_ = 0;
  std::set<std::size_t> wide_;
};

/// Validates `tiling` against `shape` as `Layout::padded_shape` does, with the same errors in
/// the same order, recording each tiled axis in `tiled` and calling `on_axis(index, extent)`
/// with its padded extent, in the tiling's order.
template <class OnAxis>
std::expected<void, LayoutError> pad_axes(const TensorTiling& tiling,
                                          const graph::TensorShape& shape, TiledAxes& tiled,
                                          OnAxis&& on_axis) {
  if (tiling.tile_count == 0 || tiling.replicas == 0) {
    return std::unexpected(LayoutError(LayoutError::EmptyTileGroup{}));
  }
  std::uint32_t implied = tiling.replicas;
  for (const AxisTiling& axis : tiling.axes) {
    if (axis.partitions == 0 || axis.block_size == 0) {
      return std::unexpected(LayoutError(LayoutError::EmptyAxisTiling{}));
    }
    // The tile count grows before the axis is resolved, so its overflow is reported first.
    const auto product = support::checked_mul<std::uint32_t>(implied, axis.partitions);
    if (!product) return std::unexpected(LayoutError(LayoutError::TileCountOverflow{}));
    implied = *product;
    VORN_TRY(const std::size_t index, axis.axis.resolve(shape.rank()));
    if (!tiled.insert(index))
      return std::unexpected(LayoutError(LayoutError::DuplicateAxis{index}));
    std::uint32_t extent = shape.dimensions[index];
    const std::uint32_t remainder = extent % axis.block_size;
    if (remainder != 0) {
      // Only `Zero` grows an axis; `Reject`, and a value outside the enumeration, refuse it,
      // as an extent left short of a whole block would leave elements in no shard.
      if (axis.padding != Padding::Zero) {
        return std::unexpected(
            LayoutError(LayoutError::IndivisibleAxis{index, extent, axis.block_size}));
      }
      const auto grown = support::checked_add<std::uint32_t>(extent, axis.block_size - remainder);
      if (!grown) return std::unexpected(LayoutError(LayoutError::ExtentOverflow{index}));
      extent = *grown;
    }
    on_axis(index, extent);
  }
  if (implied != tiling.tile_count) {
    return std::unexpected(LayoutError(LayoutError::TileCountMismatch{tiling.tile_count, implied}));
  }
  return {};
}

/// True when `layout.padded_shape(shape)` would succeed.
[[nodiscard]] bool fits(const Layout& layout, const graph::TensorShape& shape);

/// The saturating element count of `layout.padded_shape(shape)`; nothing when it would fail.
[[nodiscard]] std::optional<std::uint64_t> padded_elements(const Layout& layout,
                                                           const graph::TensorShape& shape);

/// The extent of axis `index` (below the rank) in `layout.padded_shape(shape)`; nothing when
/// it would fail.
[[nodiscard]] std::optional<std::uint32_t> padded_extent(const Layout& layout,
                                                         const graph::TensorShape& shape,
                                                         std::size_t index);

}  // namespace vorn::codegen::mid::detail
